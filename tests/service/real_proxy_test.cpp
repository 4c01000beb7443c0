// The client's proxies against real proxy programs: microsocks (SOCKS5) and tinyproxy (HTTP, with
// and without BasicAuth), each on 127.0.0.1, in front of the fake service over HTTP and HTTPS. What
// the proxies print shows which way each request took.

#include "log_capture.h"
#include "service_test_support.h"
#include "support/proxy_servers.h"

#include <gtest/gtest.h>

using namespace pagewell::service;
using pw_test::FakeService;
using pw_test::Outcome;
using pw_test::ProxyServer;
using pw_test::Reply;
using pw_test::outcome_of;

namespace {

const ProxyServer::BasicAuth kAuth{"proxyuser", "Pr0xy-Secret_7"};
const std::string kUserinfo = "proxyuser:Pr0xy-Secret_7";

void answer_ok(FakeService& service) {
    service.otherwise([](const pw_test::RecordedRequest&) { return Reply::json({{"status", "OK"}}); });
}

std::string port_text(const FakeService& service) {
    return std::to_string(service.port());
}

// tinyproxy's log line for a tunnel to the service.
std::string connect_line(const FakeService& service) {
    return "CONNECT 127.0.0.1:" + port_text(service) + " HTTP/1.1";
}

// A TLS service with a certificate of its own: the client is told not to verify it.
std::unique_ptr<OrrinvaleApiClient> tls_client_for(const FakeService& service) {
    auto client = pw_test::client_for(service.base_url());
    client->set_verify_ssl(false);
    return client;
}

}  // namespace

TEST(RealProxyTest, SocksProxyResolvesTheServiceNameOnlyWithSocks5h) {
    FakeService service;
    answer_ok(service);
    auto socks = ProxyServer::microsocks();
    const struct {
        const char* scheme;
        std::string connected;
    } cases[] = {
        {"socks5h", "connected to localhost:" + port_text(service)},
        {"socks5", "connected to 127.0.0.1:" + port_text(service)},
    };
    for (const auto& c : cases) {
        auto client = pw_test::client_for("http://localhost:" + port_text(service) + "/");
        client->set_proxy(socks->url(c.scheme));
        const std::size_t before = service.requests().size();
        EXPECT_TRUE(client->call_api("update", {{"action", "probe"}})) << c.scheme;
        EXPECT_EQ(service.requests().size(), before + 1) << c.scheme;
        EXPECT_TRUE(socks->wait_for_output(c.connected)) << c.scheme << ":\n" << socks->output();
    }
    EXPECT_EQ(socks->count_in_output("connected to "), 2u) << socks->output();
}

TEST(RealProxyTest, ProxyAskingForCredentials) {
    FakeService plain;
    FakeService secure(pw_test::make_self_signed_identity());
    answer_ok(plain);
    answer_ok(secure);
    auto proxy = ProxyServer::tinyproxy(kAuth);
    pw_test::LogCapture log;

    // Over HTTP the proxy's 407 is the answer to the request itself.
    auto client = pw_test::client_for(plain.base_url());
    client->set_proxy(proxy->url("http"));
    EXPECT_EQ(outcome_of([&] { client->call_api("update"); }),
              (Outcome{"ProxyAuthError", "Proxy authentication required (HTTP 407)"}));

    // Over HTTPS it refuses the tunnel: a proxy error after one CONNECT, without reconnection.
    auto tls_client = tls_client_for(secure);
    tls_client->set_proxy(proxy->url("http"));
    Outcome refused = outcome_of([&] { tls_client->call_api("update"); });
    EXPECT_EQ(refused.error_class, "ProxyConfigurationError") << refused;
    EXPECT_EQ(refused.message, "Proxy error: " + tls_client->last_api_error().value_or("?"));
    EXPECT_EQ(log.count_starting_with("Retrying"), 0u);
    EXPECT_TRUE(proxy->wait_for_output(connect_line(secure))) << proxy->output();
    EXPECT_EQ(proxy->count_in_output(connect_line(secure)), 1u) << proxy->output();
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_TRUE(secure.requests().empty());

    // With the credentials in the URL both arrive.
    client->set_proxy(proxy->url("http", kUserinfo));
    tls_client->set_proxy(proxy->url("http", kUserinfo));
    EXPECT_TRUE(client->call_api("update"));
    EXPECT_TRUE(tls_client->call_api("update"));
    EXPECT_EQ(plain.requests().size(), 1u);
    EXPECT_EQ(secure.requests().size(), 1u);
    EXPECT_TRUE(proxy->wait_for_output("POST http://127.0.0.1:" + port_text(plain) + "/api/update/"))
        << proxy->output();
    EXPECT_EQ(proxy->count_in_output(connect_line(secure)), 2u) << proxy->output();
}

TEST(RealProxyTest, AnHttpOnlySettingLeavesTheEarlierHttpsProxyInUse) {
    FakeService plain;
    FakeService secure(pw_test::make_self_signed_identity());
    answer_ok(plain);
    answer_ok(secure);
    auto first = ProxyServer::tinyproxy();
    auto second = ProxyServer::tinyproxy();
    auto client = tls_client_for(secure);

    client->set_proxy(StringMap{{"http", first->url("http")}, {"https", first->url("http")}});
    client->set_proxy(StringMap{{"http", second->url("http")}});
    EXPECT_TRUE(client->call_api("update"));
    client->configure_environment(std::nullopt, plain.base_url());
    EXPECT_TRUE(client->call_api("update"));

    EXPECT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(plain.requests().size(), 1u);
    EXPECT_TRUE(first->wait_for_output(connect_line(secure))) << first->output();
    EXPECT_TRUE(second->wait_for_output("POST http://127.0.0.1:" + port_text(plain) + "/")) << second->output();
    EXPECT_EQ(first->count_in_output("POST http://"), 0u) << first->output();
    EXPECT_EQ(second->count_in_output("): CONNECT "), 0u) << second->output();
}

// Through successes and refusals, at debug level: the proxy's password, as written in the
// URL and decoded, is nowhere in the log, in an error or in the last error.
TEST(RealProxyTest, TheProxyPasswordStaysOutOfTheDebugLog) {
    FakeService plain;
    FakeService secure(pw_test::make_self_signed_identity());
    // The service echoes the request, headers included, into the logged body.
    for (FakeService* service : {&plain, &secure})
        service->otherwise([](const pw_test::RecordedRequest& r) {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [name, value] : r.headers)
                headers[name] = value;
            return Reply::json({{"status", "OK"}, {"target", r.target}, {"headers", headers}, {"body", r.body}});
        });
    auto proxy = ProxyServer::tinyproxy(kAuth);
    pw_test::LogCapture log;
    auto client = pw_test::client_for(plain.base_url(), true);
    client->set_verify_ssl(false);

    std::string shown;
    auto call = [&](const std::string& base_url) {
        client->configure_environment(std::nullopt, base_url);
        Outcome outcome = outcome_of([&] { client->call_api("update"); });
        shown += outcome.message + "\n" + client->last_api_error().value_or("") + "\n";
    };
    // Percent-encoded as a URL may carry it ("%2D" is "-").
    const std::string wrong = "proxyuser:Wr0ng%2DSecret_8";
    const std::string closed = "http://" + kUserinfo + "@127.0.0.1:" + std::to_string(pw_test::dead_port());
    for (const std::string& setting : {proxy->url("http", kUserinfo), proxy->url("http", wrong), closed}) {
        client->set_proxy(setting);
        call(plain.base_url());
        call(secure.base_url());
    }
    EXPECT_EQ(plain.requests().size(), 1u);
    EXPECT_EQ(secure.requests().size(), 1u);
    const std::string all = log.all_text();
    EXPECT_NE(all.find("Response: "), std::string::npos) << all;
    EXPECT_NE(shown.find("Proxy error: "), std::string::npos) << shown;
    for (const std::string secret : {"Pr0xy-Secret_7", "Wr0ng%2DSecret_8", "Wr0ng-Secret_8"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in the log:\n" << all;
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in an error:\n" << shown;
    }
}
