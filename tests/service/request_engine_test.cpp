// The request engine against the fake service: form fields and headers on the wire, the request
// thread and the wait, reconnections, transport failures, the offline and destroyed flags.

#include "log_capture.h"
#include "service_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace pagewell::service;
using namespace std::chrono_literals;
using pw_test::FakeService;
using pw_test::Outcome;
using pw_test::Reply;
using pw_test::outcome_of;

namespace {

using Names = std::vector<std::string>;

Reply ok(nlohmann::json extra = nlohmann::json::object()) {
    extra["status"] = "OK";
    return Reply::json(extra);
}

}  // namespace

TEST(RequestEngineTest, UpdateCheckFieldsAndHeaders) {
    FakeService service;
    service.on("/api/update/", ok({{"info", {{"main_app_last_version", "1.0.2"}}}}));
    auto client = pw_test::client_for(service.base_url());
    client->set_current_product("the-current-product");

    ApiResult result =
        client->call_api("update", {{"action", "check"}, {"product_key", client->current_product_key()}});
    ASSERT_TRUE(result);
    EXPECT_EQ((*result.answer)["info"]["main_app_last_version"], "1.0.2");
    EXPECT_FALSE(result.response) << "the raw response only when asked for";

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/update/");
    EXPECT_EQ(requests[0].form_names(), (Names{"action", "product_key", "api_key", "client_install_id"}));
    EXPECT_EQ(requests[0].body, "action=check&product_key=the-current-product&api_key=" + std::string(pw_test::kApiKey) +
                                    "&client_install_id=" + client->client_install_id());
    EXPECT_EQ(client->client_install_id().size(), 32u);
    EXPECT_EQ(requests[0].header("referer"), service.base_url().substr(0, service.base_url().size() - 1));
    EXPECT_FALSE(requests[0].header("Authorization"));

    client->set_access_token("the-access-token");
    ApiResult with_response = client->call_api("update", {{"action", "check"}}, {.get_response = true});
    ASSERT_TRUE(with_response.response);
    EXPECT_EQ(with_response.response->status, 200);
    requests = service.requests();
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer the-access-token");
    EXPECT_EQ(requests[1].form_value("client_install_id"), client->client_install_id()) << "the same id every time";
}

TEST(RequestEngineTest, FormFieldRules) {
    FakeService service;
    service.otherwise([](const pw_test::RecordedRequest&) { return ok(); });
    auto client = pw_test::client_for(service.base_url());

    // A caller's api_key keeps its place with the client's key; a caller's product key stays.
    client->call_api("info", {{"api_key", "caller"}, {"product_key", "caller-product"}, {"action", "account"}});
    // Control fields are never sent; absent values are left out; flags are "True"/"False".
    client->call_api("score", {{"omit_product_key", true}, {"timeout", 5}, {"flag", true}, {"gone", std::nullopt},
                               {"attempts", 0}, {"_skip_refresh", false}});
    // An empty endpoint posts to the API address + "/".
    client->call_api("");

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].form_names(), (Names{"api_key", "product_key", "action", "client_install_id"}));
    EXPECT_EQ(requests[0].form_value("api_key"), pw_test::kApiKey);
    EXPECT_EQ(requests[0].form_value("product_key"), "caller-product");
    EXPECT_EQ(requests[1].form_names(), (Names{"flag", "api_key", "client_install_id"}));
    EXPECT_EQ(requests[1].form_value("flag"), "True");
    EXPECT_EQ(requests[2].path, "/api//");
    EXPECT_EQ(requests[2].form_names(), (Names{"api_key", "product_key", "client_install_id"}));
}

TEST(RequestEngineTest, TheRequestRunsOnItsOwnThreadWhileTheCallerPumps) {
    FakeService service;
    Reply slow = ok();
    slow.delay_before_headers = 150ms;
    service.on("/api/update/", slow);
    auto client = pw_test::client_for(service.base_url());
    pw_test::LogCapture log;

    std::atomic<int> pumped{0};
    ApiResult result = client->call_api("update", {{"action", "check"}}, {.bridge_loop_callback = [&] {
                                            ++pumped;
                                            throw std::runtime_error("pump failed");
                                        }});
    EXPECT_TRUE(result);
    EXPECT_GT(pumped.load(), 1);
    auto errors = log.messages(spdlog::level::err);
    EXPECT_EQ(errors.size(), static_cast<std::size_t>(pumped.load()));
    EXPECT_EQ(errors.at(0), "API wait callback failed\nstd::runtime_error: pump failed");
    EXPECT_EQ(log.messages(spdlog::level::info),
              (Names{"Calling API endpoint: update", "API call to update completed with HTTP status 200"}));
}

TEST(RequestEngineTest, ReconnectsAfterLostConnectionsThenGivesUp) {
    pw_test::ClosingListener closing;
    auto client = pw_test::client_for(closing.base_url());
    pw_test::LogCapture log;
    std::vector<std::pair<int, int>> retries;

    Outcome outcome = outcome_of([&] {
        client->call_api("update", {{"action", "check"}},
                         {.on_retry_callback = [&](int attempt, int maximum) { retries.emplace_back(attempt, maximum); }});
    });
    EXPECT_EQ(outcome, (Outcome{"MaxRetriesExceededError", "Exceeded maximum reconnection attempts (5)"}));
    EXPECT_EQ(client->last_api_error(), "Max tries exceeded");
    EXPECT_EQ(closing.connection_count(), 6u);
    EXPECT_EQ(retries, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(log.count_starting_with("Calling API endpoint: update"), 6u);
    auto info = log.messages(spdlog::level::info);
    std::vector<std::string> retry_lines;
    for (const auto& line : info)
        if (line.rfind("Retrying", 0) == 0)
            retry_lines.push_back(line);
    ASSERT_EQ(retry_lines.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        std::string prefix =
            "Retrying connection to server. Attempt " + std::to_string(i + 1) + " of 5... Error message: ";
        EXPECT_EQ(retry_lines[static_cast<std::size_t>(i)].rfind(prefix, 0), 0u) << retry_lines[static_cast<std::size_t>(i)];
        EXPECT_GT(retry_lines[static_cast<std::size_t>(i)].size(), prefix.size()) << "the transport's text follows";
    }
    EXPECT_TRUE(log.messages(spdlog::level::err).empty());
}

TEST(RequestEngineTest, ReconnectionLimits) {
    pw_test::ClosingListener closing;
    auto client = pw_test::client_for(closing.base_url());

    Outcome none = outcome_of([&] { client->call_api("update", {}, {.max_attempts = 0}); });
    EXPECT_EQ(none.error_class, "ConnectionError");
    EXPECT_EQ(none.message.rfind("Connection to API failed: ", 0), 0u) << none;
    EXPECT_EQ(client->last_api_error(), none.message.substr(std::string("Connection to API failed: ").size()));
    EXPECT_EQ(closing.connection_count(), 1u);

    Outcome overridden = outcome_of([&] { client->call_api("update", {{"maxAttempts", 2}}); });
    EXPECT_EQ(overridden, (Outcome{"MaxRetriesExceededError", "Exceeded maximum reconnection attempts (2)"}));
    EXPECT_EQ(closing.connection_count(), 4u);

    // An error of the retry callback ends the call as it is; the last error stays as it was.
    Outcome callback = outcome_of([&] {
        client->call_api("update", {}, {.on_retry_callback = [](int, int) { throw std::logic_error("stop here"); }});
    });
    EXPECT_EQ(callback, (Outcome{"std::exception", "stop here"}));
    EXPECT_EQ(client->last_api_error(), "Max tries exceeded");
    EXPECT_EQ(closing.connection_count(), 5u);
}

TEST(RequestEngineTest, TransportFailuresThatAreNotLostConnections) {
    FakeService service;
    service.otherwise([](const pw_test::RecordedRequest&) { return ok(); });
    auto client = pw_test::client_for(service.base_url());
    pw_test::LogCapture log;

    Outcome wrong_kind = outcome_of([&] { client->call_api("update", {{"proxies", 8080}}); });
    EXPECT_EQ(wrong_kind, (Outcome{"ConnectionError", "API call error: Per-call proxies must be a URL string or a dict"}));
    EXPECT_EQ(client->last_api_error(), "Per-call proxies must be a URL string or a dict");

    Outcome ftp = outcome_of([&] { client->call_api("update", {{"proxies", "ftp://127.0.0.1:21"}}); });
    EXPECT_EQ(ftp, (Outcome{"ConnectionError", "API call error: Unsupported proxy scheme: ftp"}));
    EXPECT_EQ(client->last_api_error(), "Unsupported proxy scheme: ftp");
    EXPECT_EQ(log.count_starting_with("Calling the online API encountered an error\n"), 2u);
    EXPECT_TRUE(service.requests().empty()) << "nothing is sent";

    // A proxy that refuses the connection: one attempt, no reconnection.
    std::string dead = "http://127.0.0.1:" + std::to_string(pw_test::dead_port());
    Outcome refused = outcome_of([&] { client->call_api("update", {{"proxies", dead}}); });
    EXPECT_EQ(refused.error_class, "ProxyConfigurationError");
    EXPECT_EQ(refused.message, "Proxy error: " + client->last_api_error().value_or("?"));
    EXPECT_EQ(log.count_starting_with("Calling API endpoint: update"), 3u);

    // A per-call map naming one scheme: the proxy serves that scheme only.
    client->call_api("update", {{"proxies", StringMap{{"https", dead}}}});
    EXPECT_EQ(service.requests().size(), 1u);

    // An address the transport cannot use.
    auto ftp_client = pw_test::client_for("ftp://127.0.0.1:" + std::to_string(service.port()) + "/");
    Outcome malformed = outcome_of([&] { ftp_client->call_api("update"); });
    EXPECT_EQ(malformed.error_class, "ConnectionError");
    EXPECT_EQ(malformed.message.rfind("Invalid URL or proxy configuration: ", 0), 0u) << malformed;
    EXPECT_EQ(log.count_starting_with("Calling the online API encountered an error\n"), 3u);
}

TEST(RequestEngineTest, AReconnectionKeepsTheCallsProxiesAndTimeOut) {
    // The "proxy" closes every connection: each attempt goes through it again.
    pw_test::ClosingListener proxy;
    FakeService service;
    auto client = pw_test::client_for(service.base_url());
    Outcome outcome = outcome_of([&] {
        client->call_api("update", {{"proxies", proxy.base_url()}, {"timeout", 2}, {"maxAttempts", 1}});
    });
    EXPECT_EQ(outcome.error_class, "MaxRetriesExceededError") << outcome;
    EXPECT_EQ(proxy.connection_count(), 2u);
    EXPECT_TRUE(service.requests().empty());
}

TEST(RequestEngineTest, OfflineClientSendsNothing) {
    FakeService service;
    auto client = pw_test::client_for(service.base_url());
    client->set_offline_mode(true);
    pw_test::LogCapture log;
    ApiResult plain = client->call_api("update", {{"action", "check"}});
    ApiResult pair = client->call_api("update", {{"action", "check"}}, {.get_response = true});
    EXPECT_FALSE(plain);
    EXPECT_FALSE(pair);
    EXPECT_FALSE(pair.response);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(service.connection_count(), 0u);
    EXPECT_TRUE(log.records().empty());
    EXPECT_FALSE(client->last_api_error());
    EXPECT_EQ(client->client_install_id(), "") << "not even the install id is made";
}

TEST(RequestEngineTest, DestroyedClientDropsTheAnswer) {
    FakeService service;
    auto client = pw_test::client_for(service.base_url());
    // The client is destroyed while its request is being answered.
    service.on("/api/update/", [&](const pw_test::RecordedRequest&) {
        client->destroy();
        Reply reply = ok();
        reply.set_cookies = {"sid=1; Path=/"};
        return reply;
    });

    ApiResult during = client->call_api("update", {}, {.get_response = true});
    EXPECT_FALSE(during);
    EXPECT_FALSE(during.response);
    EXPECT_TRUE(client->destroyed());
    EXPECT_EQ(service.requests().size(), 1u) << "the request completes";
    EXPECT_FALSE(client->cookies());
    EXPECT_EQ(client->session()->cookie_jar()->size(), 0u) << "its cookies are not taken over";

    // Afterwards requests are still sent and their answers dropped.
    EXPECT_FALSE(client->call_api("update"));
    EXPECT_EQ(service.requests().size(), 2u);
    EXPECT_FALSE(client->last_api_error());
}

TEST(RequestEngineTest, AnswerCookiesGoWithTheNextRequest) {
    FakeService service;
    Reply with_cookie = ok();
    with_cookie.set_cookies = {"csrftoken=xyz; Path=/"};
    service.on("/api/authorize/", with_cookie);
    service.on("/api/update/", ok());
    auto client = pw_test::client_for(service.base_url());
    client->call_api("authorize");
    std::thread([&] { client->call_api("update"); }).join();
    EXPECT_EQ(service.requests_to("/api/update/").at(0).header("Cookie"), "csrftoken=xyz");
    client->reset_auth();
    client->call_api("update");
    EXPECT_FALSE(service.requests_to("/api/update/").at(1).header("Cookie"));
}

TEST(RequestEngineTest, AnswersThatAreNotHttpAreLostConnections) {
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"HTTP/0.9", "Hello, this is a plain text server.\n"},
        {"garbage status line", "HTTP/1.1 2OO OK\r\nContent-Length: 2\r\n\r\n{}"},
        {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n"},
        {"random bytes", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\xff\x00\x7f", 14)},
    };
    for (const auto& [what, bytes] : answers) {
        pw_test::ClosingListener server(bytes);
        auto client = pw_test::client_for(server.base_url());
        pw_test::LogCapture log;
        Outcome outcome = outcome_of([&] { client->call_api("update", {{"maxAttempts", 1}}); });
        EXPECT_EQ(outcome, (Outcome{"MaxRetriesExceededError", "Exceeded maximum reconnection attempts (1)"})) << what;
        EXPECT_EQ(client->last_api_error(), "Max tries exceeded") << what;
        EXPECT_EQ(server.connection_count(), 2u) << what << ": one reconnection";
        EXPECT_EQ(log.count_starting_with("Retrying connection to server. Attempt 1 of 1... Error message: "), 1u) << what;
        EXPECT_TRUE(log.messages(spdlog::level::err).empty()) << what;
    }
}

TEST(RequestEngineTest, AProxyAddressThatCannotBeReadIsAnInvalidAddress) {
    FakeService service;
    service.otherwise([](const pw_test::RecordedRequest&) { return ok(); });
    auto client = pw_test::client_for(service.base_url());
    for (const std::string proxy : {"http://127.0.0.1:99999", "http://[::1", "http://", "socks5://user:S3CRET-PW@127.0.0.1:port"}) {
        pw_test::LogCapture log;
        Outcome outcome = outcome_of([&] { client->call_api("update", {{"proxies", proxy}}); });
        const std::string prefix = "Invalid URL or proxy configuration: ";
        EXPECT_EQ(outcome.error_class, "ConnectionError") << proxy;
        EXPECT_EQ(outcome.message.rfind(prefix, 0), 0u) << proxy << ": " << outcome.message;
        EXPECT_EQ(client->last_api_error(), outcome.message.substr(std::min(prefix.size(), outcome.message.size())));
        EXPECT_EQ(log.count_starting_with("Calling the online API encountered an error\n"), 1u) << proxy;
        EXPECT_EQ(outcome.message.find("S3CRET-PW"), std::string::npos) << outcome.message;
        EXPECT_EQ(log.all_text().find("S3CRET-PW"), std::string::npos) << log.all_text();
    }
    EXPECT_TRUE(service.requests().empty()) << "nothing is sent";
}

// The request that closing the session at exit makes: one attempt of 2 seconds. A server that
// sends a byte now and then must not hold it longer.
TEST(RequestEngineTest, ATwoSecondCallEndsInAboutTwoSecondsAgainstADribblingServer) {
    FakeService service;
    Reply dribble = Reply::text(200, std::string(200, ' '), "application/json");  // 60 s in all
    dribble.piece_size = 1;
    dribble.piece_pause = 300ms;
    service.on("/api/close-session/", dribble);
    auto client = pw_test::client_for(service.base_url());
    client->set_access_token("access-token-0f3a9c");
    client->set_refresh_token("refresh-token-7b21e4");

    auto start = std::chrono::steady_clock::now();
    Outcome outcome = outcome_of([&] {
        client->call_api("close-session",
                         {{"refresh_token", client->refresh_token()}, {"_skip_refresh", true}, {"omit_product_key", true},
                          {"timeout", 2}},
                         {.max_attempts = 0});
    });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.error_class, "ConnectionError");
    EXPECT_EQ(outcome.message.rfind("Connection to API failed: Read timed out (the answer took longer than 200", 0), 0u)
        << outcome.message;
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_GE(took, 2000ms);
    EXPECT_LT(took, 3500ms);
}

TEST(RequestEngineTest, CookiesOfAnAnswerWithSixtySetCookieHeadersGoWithEveryLaterRequest) {
    FakeService service;
    Reply login = ok();
    login.set_cookies = {"sessionid=s1; Path=/"};
    Reply sixty = ok();
    for (int i = 0; i < 60; ++i)
        sixty.set_cookies.push_back("c" + std::to_string(i) + "=v" + std::to_string(i) + "; Path=/");
    service.on("/api/authorize/", login);
    service.on("/api/info/", sixty);
    service.on("/api/update/", ok());
    auto client = pw_test::client_for(service.base_url());

    client->call_api("authorize");
    client->call_api("info");
    std::vector<std::string> kept;
    for (const auto& cookie : client->cookies()->snapshot())
        kept.push_back(cookie.name + "=" + cookie.value);
    EXPECT_EQ(kept.size(), http::CookieJar::MAX_COOKIES_PER_DOMAIN);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "sessionid=s1"), 0) << "the oldest went first";
    std::sort(kept.begin(), kept.end());

    for (int call = 0; call < 3; ++call)
        client->call_api("update");
    auto later = service.requests_to("/api/update/");
    ASSERT_EQ(later.size(), 3u);
    for (const auto& request : later) {
        std::vector<std::string> sent;
        std::string header = request.header("Cookie").value_or("");
        for (std::size_t start = 0; start < header.size();) {
            std::size_t end = header.find("; ", start);
            sent.push_back(header.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? header.size() : end + 2;
        }
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, kept);
    }
}

TEST(RequestEngineTest, SixThousandCookiesOfOneHostOverManyAnswersKeepTheNewestFifty) {
    FakeService service;
    auto next = std::make_shared<int>(0);
    service.on("/api/info/", [next](const pw_test::RecordedRequest&) {
        Reply reply = ok();
        for (int i = 0; i < 50; ++i, ++*next)
            reply.set_cookies.push_back("c" + std::to_string(*next) + "=1; Path=/");
        return reply;
    });
    service.on("/api/update/", ok());
    auto client = pw_test::client_for(service.base_url());
    for (int answer = 0; answer < 120; ++answer) {
        client->call_api("info");
        ASSERT_LE(client->cookies()->size(), http::CookieJar::MAX_COOKIES_PER_DOMAIN);
    }
    auto kept = client->cookies()->snapshot();
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front().name, "c5950");
    EXPECT_EQ(kept.back().name, "c5999");
    client->call_api("update");
    std::string sent = service.requests_to("/api/update/").at(0).header("Cookie").value_or("");
    EXPECT_NE(sent.find("c5950=1"), std::string::npos);
    EXPECT_EQ(sent.find("c5949="), std::string::npos);
}

// A call still waiting when the process ends must not bring the exit down: its request thread
// owns what it uses. The listener runs no thread, so nothing of the test's own is still serving
// while the process ends.
TEST(RequestEngineDeathTest, ExitingWhileARequestIsUnderWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* silent = new pw_test::SilentListener;  // left open: the process ends under it
            auto* client = pw_test::client_for(silent->base_url(), true).release();
            std::thread([client] { client->call_api("update"); }).detach();
            std::this_thread::sleep_for(200ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
