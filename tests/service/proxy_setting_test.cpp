// The client's proxy setting: which settings are refused and what a refusal leaves alone, how each
// setting merges into the session's own map, and where requests then go (fake services stand in
// for the proxies, so this runs wherever the fake service does).

#include "log_capture.h"
#include "service_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace pagewell::service;
using pw_test::FakeService;
using pw_test::Outcome;
using pw_test::Reply;
using pw_test::outcome_of;

namespace {

constexpr const char* kFormatRefusal = "Unsupported proxy format; provide URL string or dict";

// Any port will do: nothing here is sent.
const std::string kSetting = "http://127.0.0.1:3128";

}  // namespace

TEST(ProxySettingTest, ARefusedSettingChangesAndLogsNothing) {
    const struct {
        const char* label;
        FieldValue setting;
        std::string message;
    } cases[] = {
        {"host and port", "localhost:8080", "Unsupported proxy scheme: localhost"},
        {"address and port", "127.0.0.1:8080", "Unsupported proxy scheme: "},
        {"empty text", "", "Unsupported proxy scheme: "},
        {"ftp", "ftp://127.0.0.1:21", "Unsupported proxy scheme: ftp"},
        {"socks4", "socks4://127.0.0.1:1080", "Unsupported proxy scheme: socks4"},
        {"a later entry of a map", StringMap{{"http", kSetting}, {"https", "FTP://127.0.0.1:21"}},
         "Unsupported proxy scheme: ftp"},
        {"flag", true, kFormatRefusal},
        {"number", 8080, kFormatRefusal},
        {"nothing", FieldValue(), kFormatRefusal},
    };
    auto client = pw_test::client_for("http://127.0.0.1:1/");
    client->set_proxy(StringMap{{"http", kSetting}});
    const StringMap before{{"http", kSetting}};

    pw_test::LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_of([&] { client->set_proxy(c.setting); }), (Outcome{"ProxyConfigurationError", c.message}))
            << c.label;
        EXPECT_EQ(client->proxies(), before) << c.label;
        EXPECT_EQ(client->session()->proxies(), before) << c.label;
    }
    EXPECT_EQ(log.all_text(), "");
}

TEST(ProxySettingTest, SettingsReplaceTheClientsAndMergeIntoTheSessionsMap) {
    auto client = pw_test::client_for("http://127.0.0.1:1/");
    pw_test::LogCapture log;

    // Clearing what was never set is no error.
    client->unset_proxy();
    EXPECT_FALSE(client->proxies());
    EXPECT_TRUE(client->session()->proxies().empty());

    // One URL serves both schemes; the scheme is read in any case and the URL kept as written.
    const std::string socks = "SOCKS5://proxyuser:Pr0xy-Secret@127.0.0.1:1080";
    client->set_proxy(socks);
    const StringMap both{{"http", socks}, {"https", socks}};
    EXPECT_EQ(client->proxies(), both);
    EXPECT_EQ(client->session()->proxies(), both);

    // A map replaces the client's setting whole; the session keeps the entry for the other scheme.
    client->set_proxy(StringMap{{"http", kSetting}});
    EXPECT_EQ(client->proxies(), (StringMap{{"http", kSetting}}));
    EXPECT_EQ(client->session()->proxies(), (StringMap{{"http", kSetting}, {"https", socks}}));
    // That entry's password is held by the session alone now, and stays out of the log.
    client->logger()->info("echoed: Pr0xy-Secret");

    // An empty map is a setting too: nothing in force changes.
    client->set_proxy(StringMap{});
    EXPECT_EQ(client->proxies(), StringMap{});
    EXPECT_EQ(client->session()->proxies(), (StringMap{{"http", kSetting}, {"https", socks}}));

    client->unset_proxy();
    EXPECT_FALSE(client->proxies());
    EXPECT_TRUE(client->session()->proxies().empty());
    // Once no map holds it, the password is no secret of this client any more.
    client->logger()->info("echoed once cleared: Pr0xy-Secret");

    const std::vector<std::string> expected = {
        "Proxy configuration cleared", "Proxy configuration set",     "Proxy configuration set",
        "echoed: ***",                 "Proxy configuration set",     "Proxy configuration cleared",
        "echoed once cleared: Pr0xy-Secret",
    };
    EXPECT_EQ(log.messages(spdlog::level::info), expected);
}

// Where requests go as settings follow each other. Each fake proxy answers whatever reaches it;
// an https request to one is a CONNECT, which it refuses, but its connection shows the way taken.
// The service's https address is its plain port: the TLS handshake fails there, after the
// connection that shows the request went direct.
TEST(ProxySettingTest, RequestsFollowTheMergedSettingsUntilCleared) {
    FakeService service, first, second, third;
    const std::map<std::string, FakeService*> ends = {
        {"direct", &service}, {"first", &first}, {"second", &second}, {"third", &third}};
    for (auto& [name, end] : ends)
        end->otherwise([](const pw_test::RecordedRequest&) { return Reply::json({{"status", "OK"}}); });
    const std::string address = "127.0.0.1:" + std::to_string(service.port()) + "/";
    auto proxy = [](const FakeService& p) { return "http://127.0.0.1:" + std::to_string(p.port()); };
    auto client = pw_test::client_for("http://" + address);

    // The ends that saw a request or a new connection during one call.
    auto route = [&](const std::string& scheme) {
        std::map<std::string, std::size_t> seen;
        for (auto& [name, end] : ends)
            seen[name] = end->requests().size() + end->connection_count();
        client->configure_environment(std::nullopt, scheme + "://" + address);
        CallOptions options;
        options.max_attempts = 0;
        outcome_of([&] { client->call_api("update", {}, options); });
        std::string went;
        for (auto& [name, end] : ends)
            if (end->requests().size() + end->connection_count() != seen[name])
                went += (went.empty() ? "" : "+") + name;
        return went;
    };

    const struct {
        const char* step;
        std::function<void()> change;
        std::string http, https;
    } steps[] = {
        {"both schemes", [&] { client->set_proxy(StringMap{{"http", proxy(first)}, {"https", proxy(first)}}); },
         "first", "first"},
        {"then http only", [&] { client->set_proxy(StringMap{{"http", proxy(second)}}); }, "second", "first"},
        {"cleared", [&] { client->unset_proxy(); }, "direct", "direct"},
        {"https only", [&] { client->set_proxy(StringMap{{"https", proxy(third)}}); }, "direct", "third"},
        {"an empty map", [&] { client->set_proxy(StringMap{}); }, "direct", "third"},
        {"cleared again", [&] { client->unset_proxy(); }, "direct", "direct"},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(route("http"), s.http) << s.step;
        EXPECT_EQ(route("https"), s.https) << s.step;
    }
    // A proxy gets the absolute address.
    ASSERT_FALSE(second.requests().empty());
    EXPECT_EQ(second.requests().front().target, "http://" + address + "api/update/");
}

// A proxy that cannot be reached fails the call at once: no reconnection.
TEST(ProxySettingTest, AClosedProxyPortIsTriedOnce) {
    FakeService service;
    const std::string closed = "127.0.0.1:" + std::to_string(pw_test::dead_port());
    for (const std::string scheme : {"http", "socks5h"}) {
        auto client = pw_test::client_for(service.base_url());
        client->set_proxy(scheme + "://" + closed);
        pw_test::LogCapture log;
        Outcome outcome = outcome_of([&] { client->call_api("update"); });
        EXPECT_EQ(outcome.error_class, "ProxyConfigurationError") << scheme << ": " << outcome;
        EXPECT_EQ(outcome.message, "Proxy error: " + client->last_api_error().value_or("?")) << scheme;
        EXPECT_EQ(log.count_starting_with("Calling API endpoint: "), 1u) << scheme;
        EXPECT_EQ(log.count_starting_with("Retrying"), 0u) << scheme;
    }
    EXPECT_TRUE(service.requests().empty());
}

// Settings change on one thread while calls run on another: each call goes either direct or
// through the proxy, whole, and the sanitizer runs see no race.
TEST(ProxySettingTest, SettingsMayChangeWhileRequestsRun) {
    FakeService service, proxy;
    for (FakeService* end : {&service, &proxy})
        end->otherwise([](const pw_test::RecordedRequest&) { return Reply::json({{"status", "OK"}}); });
    auto client = pw_test::client_for(service.base_url());
    std::atomic<bool> done{false};
    std::thread changer([&] {
        const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port());
        while (!done) {
            client->set_proxy(url);
            client->unset_proxy();
            client->set_proxy(StringMap{{"http", url}});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    constexpr std::size_t kCalls = 20;
    std::size_t answered = 0;
    for (std::size_t i = 0; i < kCalls; ++i)
        answered += client->call_api("update") ? 1 : 0;
    done = true;
    changer.join();
    EXPECT_EQ(answered, kCalls);
    EXPECT_EQ(service.requests().size() + proxy.requests().size(), kCalls);
}
