// Login, logout and closing the session against the fake service: what is sent, what is kept, and
// that the login is forgotten whatever happens.

#include "log_capture.h"
#include "service_test_support.h"

#include <gtest/gtest.h>

using namespace pagewell::service;
using namespace std::chrono_literals;
using pw_test::FakeService;
using pw_test::Outcome;
using pw_test::Reply;
using pw_test::outcome_of;

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// The space and the characters & = + % all have a meaning in a form body, where this password
// reads pass+word%26%3D%2B%25secret. A mistake in encoding it shows when a test compares the
// decoded field.
constexpr const char* kPassword = "pass word&=+%secret";

// The expiry is passed as JSON because the tests send it both as a number of seconds and as an ISO
// 8601 string.
Reply login_answer(const std::string& access, const std::string& refresh, json expires) {
    return Reply::json({{"status", "OK"},
                        {"access_token", access},
                        {"refresh_token", refresh},
                        {"access_token_expires_at", std::move(expires)}});
}

// A client that is logged in without having asked the service.
std::unique_ptr<OrrinvaleApiClient> logged_in_client(const std::string& base_url) {
    auto client = pw_test::client_for(base_url);
    client->set_access_token("ACCESS-TOKEN-HELD");
    client->set_refresh_token("REFRESH-TOKEN-HELD");
    // 60 seconds after the epoch is long past. The client must not need a future expiry to count
    // as logged in: the first test gets the same value from the service and still expects
    // is_authenticated() to be true.
    client->set_access_token_expires_at(OrrinvaleApiClient::parse_expiry(60));
    return client;
}

// Checks every part of the login separately, so a failure names the part that was left behind; the
// text in "what" tells which case it was.
void expect_logged_out(const OrrinvaleApiClient& client, const std::string& what) {
    EXPECT_FALSE(client.is_authenticated()) << what;
    EXPECT_EQ(client.access_token(), "") << what;
    EXPECT_EQ(client.refresh_token(), "") << what;
    EXPECT_FALSE(client.access_token_expires_at()) << what;
    EXPECT_FALSE(client.cookies()) << what;
}

}  // namespace

TEST(LoginTest, AuthorizeKeepsTheTokensAndTheExpiry) {
    FakeService service;
    // The replies are served in order, the first with a numeric expiry and the second with a
    // textual one, so both forms are parsed.
    service.on("/api/authorize/", std::vector<Reply>{login_answer("ACCESS-TOKEN-1", "REFRESH-TOKEN-1", 60),
                                                     login_answer("ACCESS-TOKEN-2", "REFRESH-TOKEN-2",
                                                                  "2030-01-01T00:00:00Z")});
    auto client = pw_test::client_for(service.base_url());
    // Set to a key that must not turn up in any login request; without it, the product key checks
    // below could not tell the two sources apart.
    client->set_current_product("ANOTHER-PRODUCT-KEY");

    // The empty product key stands for the construction-time one, and the last argument adds the
    // include_realtime field with the value "1".
    auto [success, answer] = client->authorize("ann", kPassword, "", true);
    EXPECT_TRUE(success);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["access_token"], "ACCESS-TOKEN-1");
    EXPECT_TRUE(client->is_authenticated());
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-1");
    EXPECT_EQ(client->refresh_token(), "REFRESH-TOKEN-1");
    // The number counts seconds from the epoch: 60 gives 1970-01-01 00:01:00.
    EXPECT_EQ(client->access_token_expires_at(), (TokenExpiry{{1970, 1, 1, 0, 1, 0}, 0}));

    // While logged in, the next login carries the old bearer token and replaces everything.
    auto again = client->authorize("ann", kPassword);
    EXPECT_TRUE(again.first);
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-2");
    EXPECT_EQ(client->refresh_token(), "REFRESH-TOKEN-2");
    EXPECT_EQ(client->access_token_expires_at(), (TokenExpiry{{2030, 1, 1, 0, 0, 0}, 0}));

    auto requests = service.requests();
    // An assertion that stops the test, because the lines below index into the copied list.
    ASSERT_EQ(requests.size(), 2u);
    // The construction-time product key, not the current product's.
    EXPECT_EQ(requests[0].form(), (std::vector<std::pair<std::string, std::string>>{
                                      {"username", "ann"},
                                      {"password", kPassword},
                                      {"product_key", pw_test::kProductKey},
                                      {"include_realtime", "1"},
                                      {"api_key", pw_test::kApiKey},
                                      {"client_install_id", client->client_install_id()}}));
    EXPECT_FALSE(requests[0].header("Authorization"));
    // With the default arguments include_realtime is left out altogether rather than sent as "0".
    EXPECT_EQ(requests[1].form_names(), (Names{"username", "password", "product_key", "api_key", "client_install_id"}));
    EXPECT_EQ(requests[1].form_value("product_key"), pw_test::kProductKey);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer ACCESS-TOKEN-1");

    // Only the field sent matters here: a product key that is given and not empty takes the place
    // of the construction-time one.
    client->authorize("ann", kPassword, "GIVEN-PRODUCT-KEY");
    EXPECT_EQ(service.requests().back().form_value("product_key"), "GIVEN-PRODUCT-KEY");
}

// One client goes through all the steps, and each starts from the state the one before left.
// ACCESS-TOKEN-NEW, stored in the first step, is what the later ones expect to find unchanged, so
// the steps cannot be reordered freely.
TEST(LoginTest, AuthorizeFailures) {
    pw_test::LogCapture log;
    FakeService service;
    auto client = logged_in_client(service.base_url());

    // "OK" without "refresh_token": the new access token stays, the error is logged and passed on.
    service.on("/api/authorize/",
               Reply::json({{"status", "OK"}, {"access_token", "ACCESS-TOKEN-NEW"}, {"access_token_expires_at", 0}}));
    Outcome missing = outcome_of([&] { client->authorize("ann", kPassword); });
    EXPECT_EQ(missing.error_class, "AnswerFormatError");
    // The new access token beside the old refresh token shows the order inside authorize(): the
    // access token is stored before the missing field raises the error, and nothing is rolled
    // back.
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-NEW");
    EXPECT_EQ(client->refresh_token(), "REFRESH-TOKEN-HELD");
    EXPECT_EQ(log.count_starting_with("Authorization failed\n"), 1u) << log.all_text();

    // A null token would be sent back as a bearer token: it fails like a missing one.
    service.on("/api/authorize/", Reply::json({{"status", "OK"},
                                               {"access_token", nullptr},
                                               {"refresh_token", "REFRESH-TOKEN-3"},
                                               {"access_token_expires_at", 0}}));
    EXPECT_EQ(outcome_of([&] { client->authorize("ann", kPassword); }).error_class, "AnswerFormatError");
    // Here the access token itself is unusable, so the failure comes before anything is stored.
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-NEW");

    // A refusal: the engine's error reaches the caller, the login stays as it was.
    service.on("/api/authorize/", Reply::json(json::object(), 403));
    EXPECT_EQ(outcome_of([&] { client->authorize("ann", kPassword); }),
              (Outcome{"AuthorizationError", "Access forbidden (403)"}));
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-NEW");
    auto errors = log.messages(spdlog::level::err);
    // One error for each of the three failed logins so far, which makes index 2 the 403. A failing
    // step added above changes both numbers.
    ASSERT_EQ(errors.size(), 3u) << log.all_text();
    EXPECT_EQ(errors[2], "Authorization failed\nAuthorizationError: Access forbidden (403)");

    // The retry callback goes to the engine unchanged.
    auto unreachable = pw_test::client_for("http://127.0.0.1:" + std::to_string(pw_test::dead_port()) + "/");
    std::vector<std::pair<int, int>> retries;
    Outcome gave_up = outcome_of([&] {
        unreachable->authorize("ann", kPassword, std::nullopt, false,
                               [&](int attempt, int maximum) { retries.emplace_back(attempt, maximum); });
    });
    EXPECT_EQ(gave_up.error_class, "MaxRetriesExceededError");
    // The callback runs once before each retry, and the error reaches the caller only after the
    // fifth.
    EXPECT_EQ(retries.size(), 5u);

    // Offline: nothing sent, nothing logged, nothing changed.
    std::size_t sent = service.requests().size();
    // Both counts are taken now because the earlier steps have already added requests and log
    // records; only the difference matters.
    std::size_t records = log.records().size();
    client->set_offline_mode(true);
    // Being offline is reported by the returned pair, false and no answer, and not by an
    // exception.
    auto [success, answer] = client->authorize("ann", kPassword);
    EXPECT_FALSE(success);
    EXPECT_FALSE(answer);
    EXPECT_EQ(service.requests().size(), sent);
    EXPECT_EQ(log.records().size(), records);
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-NEW");
}

TEST(LoginTest, LogoutForgetsTheLoginWhateverHappens) {
    pw_test::LogCapture log;
    FakeService service;
    // "result" is what logout() must return, and "error_log" the whole error record expected,
    // empty when nothing may be logged.
    struct Case {
        const char* what;
        Reply reply;
        bool offline;
        bool result;
        std::string error_log;
    };
    // The offline case has a confirming reply ready and still expects false, so a request sent by
    // mistake would show in the result as well as in the count.
    const Case cases[] = {
        {"confirmed", Reply::json({{"status", "OK"}}), false, true, ""},
        {"login required", Reply::json({{"status", "login_required"}}, 401), false, false,
         "Logout failed\nAuthenticationError: Login required"},
        {"offline", Reply::json({{"status", "OK"}}), true, false, ""},
    };
    for (const Case& c : cases) {
        service.on("/api/logout/", c.reply);
        // A new client for each case, since logout() empties the last one. The service and the log
        // are shared, so the counts are taken before each call.
        auto client = logged_in_client(service.base_url());
        client->set_offline_mode(c.offline);
        std::size_t sent = service.requests().size();
        std::size_t errors = log.messages(spdlog::level::err).size();
        EXPECT_EQ(client->logout(), c.result) << c.what;
        expect_logged_out(*client, c.what);
        auto logged = log.messages(spdlog::level::err);
        if (c.error_log.empty()) {
            EXPECT_EQ(logged.size(), errors) << c.what;
        } else {
            ASSERT_EQ(logged.size(), errors + 1) << c.what;
            EXPECT_EQ(logged.back(), c.error_log);
        }
        auto requests = service.requests();
        // The 401 case also allows just one request: "login_required" leads to neither a token
        // refresh nor a repeat. Stopping here on a wrong count keeps back() from reading another
        // case's request.
        ASSERT_EQ(requests.size(), sent + (c.offline ? 0 : 1)) << c.what;
        if (!c.offline) {
            EXPECT_EQ(requests.back().path, "/api/logout/");
            EXPECT_EQ(requests.back().form_names(), (Names{"refresh_token", "api_key", "client_install_id"}));
            // The client holds no token by now, so the request must have been built before the
            // login was forgotten.
            EXPECT_EQ(requests.back().form_value("refresh_token"), "REFRESH-TOKEN-HELD");
        }
    }

    // Without a refresh token the request still goes, with an empty field.
    service.on("/api/logout/", Reply::json({{"status", "OK"}}));
    auto client = pw_test::client_for(service.base_url());
    client->set_access_token("ACCESS-ONLY");
    EXPECT_TRUE(client->logout());
    EXPECT_EQ(service.requests().back().form_value("refresh_token"), "");
    expect_logged_out(*client, "without a refresh token");
}

TEST(LoginTest, CloseSession) {
    pw_test::LogCapture log;
    FakeService service;
    service.on("/api/close-session/", Reply::json({{"status", "OK"}}));

    // Without a refresh token: nothing to close.
    auto client = pw_test::client_for(service.base_url());
    client->set_access_token("ACCESS-ONLY");
    EXPECT_TRUE(client->close_session());
    // The service would have confirmed the request, so the empty list shows that close_session()
    // returned true without asking. The access token is dropped all the same.
    EXPECT_TRUE(service.requests().empty());
    expect_logged_out(*client, "without a refresh token");

    client = logged_in_client(service.base_url());
    EXPECT_TRUE(client->close_session());
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].form_names(), (Names{"refresh_token", "api_key", "client_install_id"}));
    expect_logged_out(*client, "confirmed");

    // A service that never answers: one request, given up after about the 2-second default.
    service.on("/api/close-session/", [](const pw_test::RecordedRequest&) {
        Reply never = Reply::json({{"status", "OK"}});
        // Far longer than the client's time-out, so the client is the one that gives up.
        never.delay_before_headers = 30s;
        return never;
    });
    client = logged_in_client(service.base_url());
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->close_session());
    auto took = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the client really waited instead of failing at once. The upper
    // one leaves 1.5 seconds for a slow machine, yet is below the 4 seconds that two attempts of 2
    // seconds would take.
    EXPECT_GE(took, 1800ms);
    EXPECT_LT(took, 3500ms);
    // The confirmed request above plus this one: a time-out here is not retried, unlike the failed
    // connection of authorize().
    EXPECT_EQ(service.requests().size(), 2u);
    auto errors = log.messages(spdlog::level::err);
    // The capture covers the whole test, so a single error also shows that the two successful
    // closes logged none.
    ASSERT_EQ(errors.size(), 1u) << log.all_text();
    // Only the start is compared, as the rest of the text describes the particular connection
    // failure.
    EXPECT_EQ(errors[0].rfind("Close session failed\nConnectionError: Connection to API failed: ", 0), 0u) << errors[0];
    expect_logged_out(*client, "never answered");
}

TEST(LoginTest, ADebugRunLogsNeitherThePasswordNorAnyToken) {
    pw_test::LogCapture log;
    FakeService service;
    service.on("/api/authorize/", login_answer("ACCESS-TOKEN-FIRST", "REFRESH-TOKEN-ONLY", 60));
    // The first answer makes the client refresh its token, and the second serves the repeated
    // request, so one get_account_info() call puts both access tokens into play.
    service.on("/api/info/", std::vector<Reply>{Reply::json({{"status", "token_expired"}}, 401),
                                                Reply::json({{"status", "OK"}})});
    // The answer carries no refresh token, so the one from the login stays the only one. The
    // expiry is 2100-01-01 in seconds since the epoch, well in the future.
    service.on("/api/refresh/", Reply::json({{"status", "OK"},
                                             {"access_token", "ACCESS-TOKEN-SECOND"},
                                             {"access_token_expires_at", 4102444800}}));
    service.on("/api/logout/", Reply::json({{"status", "OK"}}));
    // The second argument switches on the debug lines, which include the service's answers and
    // with them the tokens that must be hidden.
    auto client = pw_test::client_for(service.base_url(), true);

    EXPECT_TRUE(client->authorize("ann", kPassword).first);
    EXPECT_TRUE(client->get_account_info());
    // The second token can only have come from the refresh, so this shows that the expired-token
    // path was taken.
    EXPECT_EQ(client->access_token(), "ACCESS-TOKEN-SECOND");
    EXPECT_TRUE(client->logout());

    ASSERT_EQ(service.requests_to("/api/refresh/").size(), 1u);
    std::string text = log.all_text();
    // Without this check the search below would also pass on an empty capture.
    EXPECT_NE(text.find("Response: "), std::string::npos) << "the debug lines were written";
    // The password is looked for both as typed and as encoded in a form body, since a logged
    // request would contain the second form.
    for (const std::string& secret : {std::string(kPassword), quote_plus(kPassword), std::string("ACCESS-TOKEN-FIRST"),
                                      std::string("ACCESS-TOKEN-SECOND"), std::string("REFRESH-TOKEN-ONLY")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
}
