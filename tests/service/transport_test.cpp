// The HTTP transport against the fake web service: what goes on the wire, and how each kind of
// failure is reported.

#include "service/client.h"
#include "service/http_session.h"
#include "support/fake_service.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pagewell::service;
using pw_test::FakeService;
using pw_test::Reply;

namespace {

using namespace std::chrono_literals;

// A port on 127.0.0.1 that nothing listens on any more.
int dead_port() {
    FakeService gone;
    return gone.port();
}

http::Request request_to(const std::string& url, std::string body = "a=1") {
    http::Request request;
    request.url = url;
    request.body = std::move(body);
    request.timeouts = {2000ms, 2000ms};
    return request;
}

// Runs the request and gives the failure it must end with.
http::TransportError failure_of(http::Session& session, const http::Request& request) {
    try {
        session.post(request);
    } catch (const http::TransportError& e) {
        return e;
    }
    ADD_FAILURE() << "the request to " << request.url << " succeeded";
    return http::TransportError(http::FailureKind::Other, false, "none");
}

}  // namespace

TEST(TransportTest, PostsTheFormBodyExactly) {
    FakeService service;
    service.on("/api/echo/", Reply::json({{"status", "OK"}}));
    Fields fields = {
        {"action", "check"},
        {"text", "a b&c=d+e/f"},
        {"unicode", "Über ✓"},
        {"safe", "A-z_0.9~"},
        {"absent", std::nullopt},
        {"yes", true},
        {"no", false},
        {"count", 42},
        {"ratio", 1.5},
        {"whole", 2.0},
        {"empty", ""},
    };
    http::Session session;
    http::Response response = session.post(request_to(service.base_url() + "api/echo/", encode_form(fields)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"status":"OK"})");
    EXPECT_EQ(response.header("content-type"), "application/json");

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/echo/");
    EXPECT_EQ(requests[0].body,
              "action=check&text=a+b%26c%3Dd%2Be%2Ff&unicode=%C3%9Cber+%E2%9C%93&safe=A-z_0.9~&yes=True&no=False"
              "&count=42&ratio=1.5&whole=2.0&empty=");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(requests[0].header("Expect"));
    EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST(TransportTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
    FakeService service;
    service.on("/direct/", Reply::json({{"status", "OK"}}));
    std::string dead = "http://127.0.0.1:" + std::to_string(dead_port());
    std::vector<std::unique_ptr<pw_test::ScopedEnv>> env;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.push_back(std::make_unique<pw_test::ScopedEnv>(name, dead));
    for (const char* name : {"no_proxy", "NO_PROXY"})
        env.push_back(std::make_unique<pw_test::ScopedEnv>(name, std::nullopt));

    http::Session session;
    EXPECT_EQ(session.post(request_to(service.base_url() + "direct/")).status, 200);
    EXPECT_EQ(service.requests().size(), 1u);

    // The same dead proxy given to a request is used, and fails as a proxy failure.
    http::Request proxied = request_to(service.base_url() + "direct/");
    proxied.proxies = {{"http", dead}};
    http::TransportError error = failure_of(session, proxied);
    EXPECT_EQ(error.kind(), http::FailureKind::Proxy) << error.what();
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST(TransportTest, ProxyWithCredentialsGetsTheAbsoluteAddress) {
    FakeService proxy;  // answers as the proxy itself
    proxy.otherwise([](const pw_test::RecordedRequest&) { return Reply::json({{"status", "OK"}}); });
    std::string target = "http://127.0.0.1:" + std::to_string(dead_port()) + "/api/update/";

    http::Session session;
    http::Request request = request_to(target);
    request.proxies = {{"http", "http://user:p%40ss@127.0.0.1:" + std::to_string(proxy.port())}};
    EXPECT_EQ(session.post(request).status, 200);

    auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, target);
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic dXNlcjpwQHNz");  // user:p@ss
}

TEST(TransportTest, CookiesAreSharedAcrossThreadsAndForgottenWithTheLogin) {
    FakeService service;
    service.on("/login/", [] {
        Reply reply = Reply::json({{"status", "OK"}});
        reply.set_cookies = {"sessionid=abc123; Path=/; HttpOnly"};
        return reply;
    }());
    service.on("/next/", Reply::json({{"status", "OK"}}));

    OrrinvaleApiClient client("key", "product", "pagewell", ClientOptions{.base_url = service.base_url()});
    auto session = client.session();
    http::Response login = session->post(request_to(service.base_url() + "login/"));
    ASSERT_FALSE(login.cookies.empty());
    EXPECT_EQ(session->cookie_jar()->size(), 0u) << "nothing is taken over before the answer is merged";
    EXPECT_EQ(client.sync_cookies_from_response(&login), session->cookie_jar());
    EXPECT_EQ(client.cookies(), session->cookie_jar());

    std::thread other([&] { session->post(request_to(service.base_url() + "next/")); });
    other.join();
    auto next = service.requests_to("/next/");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].header("Cookie"), "sessionid=abc123");

    client.reset_auth();
    EXPECT_FALSE(client.cookies());
    session->post(request_to(service.base_url() + "next/"));
    next = service.requests_to("/next/");
    ASSERT_EQ(next.size(), 2u);
    EXPECT_FALSE(next[1].header("Cookie"));
}

TEST(TransportTest, AnAnswerThatExpiresACookieRemovesIt) {
    FakeService service;
    service.on("/set/", [] {
        Reply reply = Reply::json({{"status", "OK"}});
        reply.set_cookies = {"a=1; Path=/", "b=2; Path=/"};
        return reply;
    }());
    service.on("/expire/", [] {
        Reply reply = Reply::json({{"status", "OK"}});
        reply.set_cookies = {"a=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "b=3; Path=/"};
        return reply;
    }());
    http::Session session;
    session.cookie_jar()->merge(session.post(request_to(service.base_url() + "set/")).cookies);
    session.cookie_jar()->merge(session.post(request_to(service.base_url() + "expire/")).cookies);
    auto cookies = session.cookie_jar()->snapshot();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "b");
    EXPECT_EQ(cookies[0].value, "3");
}

TEST(TransportTest, OnlyHttpAndHttpsAddressesAreSent) {
    FakeService service;
    http::Session session;
    const std::string port = std::to_string(service.port());
    for (const std::string& url : std::vector<std::string>{"ftp://127.0.0.1:" + port + "/api/", "file:///etc/passwd", "api/update/",
                                  "127.0.0.1:" + port + "/api/", "http://"}) {
        http::TransportError error = failure_of(session, request_to(url));
        EXPECT_EQ(error.kind(), http::FailureKind::MalformedAddress) << url << ": " << error.what();
    }
    EXPECT_EQ(service.connection_count(), 0u);
    EXPECT_TRUE(service.requests().empty());
}

TEST(TransportTest, HeaderValuesCannotCarryLineBreaks) {
    FakeService service;
    http::Session session;
    http::Request request = request_to(service.base_url() + "x/");
    request.headers = {{"Authorization", "Bearer abc\r\nX-Injected: 1"}};
    http::TransportError error = failure_of(session, request);
    EXPECT_EQ(error.kind(), http::FailureKind::Other);
    EXPECT_EQ(std::string(error.what()).find("abc"), std::string::npos) << "the value is not repeated";
    EXPECT_TRUE(service.requests().empty());
}

TEST(TransportTest, FailuresAreSortedIntoKinds) {
    FakeService service;
    std::string text_body(100, 'x');
    service.on("/stall-before-headers/", [] {
        Reply r = Reply::json({{"status", "OK"}});
        r.delay_before_headers = 5s;
        return r;
    }());
    service.on("/stall-in-body/", [&] {
        Reply r = Reply::text(200, text_body);
        r.piece_size = 10;
        r.piece_pause = 5s;
        return r;
    }());
    service.on("/cut-short/", [&] {
        Reply r = Reply::text(200, text_body);
        r.cut_after = 40;
        return r;
    }());
    service.on("/wrong-length/", [&] {
        Reply r = Reply::text(200, text_body);
        r.declared_length = 150;
        return r;
    }());
    pw_test::ClosingListener closing;

    struct Case {
        std::string url;
        http::FailureKind kind;
        bool headers_received;
    };
    const std::vector<Case> cases = {
        {service.base_url() + "stall-before-headers/", http::FailureKind::ReadTimeout, false},
        {service.base_url() + "stall-in-body/", http::FailureKind::ReadTimeout, true},
        {service.base_url() + "cut-short/", http::FailureKind::IncompleteBody, true},
        {service.base_url() + "wrong-length/", http::FailureKind::IncompleteBody, true},
        {"http://127.0.0.1:" + std::to_string(dead_port()) + "/", http::FailureKind::ConnectFailed, false},
        {closing.base_url(), http::FailureKind::ConnectionBroken, false},
    };
    http::Session session;
    for (const Case& c : cases) {
        http::Request request = request_to(c.url);
        request.timeouts.read = 300ms;
        http::TransportError error = failure_of(session, request);
        EXPECT_EQ(error.kind(), c.kind) << c.url << ": " << error.what();
        EXPECT_EQ(error.headers_received(), c.headers_received) << c.url;
    }
}

TEST(TransportTest, ASlowButSteadyBodyIsNoTimeOut) {
    FakeService service;
    Reply slow = Reply::text(200, std::string(50, 'y'));
    slow.piece_size = 10;
    slow.piece_pause = 100ms;
    service.on("/slow/", slow);
    http::Session session;
    http::Request request = request_to(service.base_url() + "slow/");
    request.timeouts.read = 1500ms;
    EXPECT_EQ(session.post(request).body, std::string(50, 'y'));
}

TEST(TransportTest, TlsVerificationCanBeSwitchedOff) {
    FakeService service(pw_test::make_self_signed_identity());
    service.on("/api/update/", Reply::json({{"status", "OK"}}));
    http::Session session;
    http::Request request = request_to(service.base_url() + "api/update/");
    ASSERT_EQ(request.url.rfind("https://", 0), 0u);

    http::TransportError error = failure_of(session, request);
    EXPECT_EQ(error.kind(), http::FailureKind::Tls) << error.what();
    EXPECT_TRUE(service.requests().empty());

    request.verify_tls = false;
    EXPECT_EQ(session.post(request).status, 200);
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST(TransportTest, ErrorsOfAStreamingSinkComeOutOfTheTransfer) {
    FakeService service;
    service.on("/file/", Reply::text(200, std::string(1000, 'z')));
    http::Session session;

    struct Throwing : http::ResponseSink {
        bool on_headers(int, const http::Headers&) override { return true; }
        bool on_body(std::string_view) override { throw std::length_error("disk full"); }
    } throwing;
    EXPECT_THROW(session.post_streamed(request_to(service.base_url() + "file/"), throwing), std::length_error);

    struct HeadersOnly : http::ResponseSink {
        int status = 0;
        std::size_t body = 0;
        bool on_headers(int s, const http::Headers&) override {
            status = s;
            return false;
        }
        bool on_body(std::string_view piece) override {
            body += piece.size();
            return true;
        }
    } headers_only;
    session.post_streamed(request_to(service.base_url() + "file/"), headers_only);
    EXPECT_EQ(headers_only.status, 200);
    EXPECT_EQ(headers_only.body, 0u);
}

TEST(TransportTest, OverlongAnswersAreRefused) {
    FakeService service;
    service.on("/big/", Reply::text(200, std::string(5000, 'b')));
    http::Session session;
    http::Request request = request_to(service.base_url() + "big/");
    request.max_body_bytes = 1000;
    EXPECT_EQ(failure_of(session, request).kind(), http::FailureKind::Other);
}

TEST(TransportTest, RangesOfAPost) {
    FakeService service;
    Reply file = Reply::text(200, "0123456789", "application/octet-stream");
    file.honour_range = true;
    service.on("/file/", file);
    http::Session session;
    http::Request request = request_to(service.base_url() + "file/");
    request.headers = {{"Range", "bytes=2-5"}};
    http::Response partial = session.post(request);
    EXPECT_EQ(partial.status, 206);
    EXPECT_EQ(partial.body, "2345");
    EXPECT_EQ(partial.header("Content-Range"), "bytes 2-5/10");
    request.headers.clear();
    EXPECT_EQ(session.post(request).body, "0123456789");
}

TEST(TransportTest, ADribblingAnswerEndsWithinTheReadTimeOutAndItsMargin) {
    FakeService service;
    Reply dribble = Reply::text(200, std::string(100, 'd'));  // 20 s at one byte every 200 ms
    dribble.piece_size = 1;
    dribble.piece_pause = 200ms;
    service.on("/dribble/", dribble);
    http::Session session;
    http::Request request = request_to(service.base_url() + "dribble/");
    request.timeouts = {1000ms, 1000ms};

    auto start = std::chrono::steady_clock::now();
    http::TransportError error = failure_of(session, request);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.kind(), http::FailureKind::ReadTimeout) << error.what();
    EXPECT_TRUE(error.headers_received());
    EXPECT_EQ(std::string(error.what()).rfind("Read timed out (the answer took longer than 100", 0), 0u) << error.what();
    // The bound: 1 s plus 60 s per MiB of the few hundred bytes received, a few milliseconds.
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 2500ms);
}

TEST(TransportTest, ABodyThatKeepsComingIsNotCutByTheWholeTimeBound) {
    FakeService service;
    const std::string body(1200 * 1024, 'm');
    Reply steady = Reply::text(200, body);  // about 1.9 s: longer than the read time-out
    steady.piece_size = 64 * 1024;
    steady.piece_pause = 100ms;
    service.on("/steady/", steady);
    http::Session session;
    http::Request request = request_to(service.base_url() + "steady/");
    request.timeouts = {1000ms, 500ms};
    request.max_body_bytes = body.size();
    EXPECT_EQ(session.post(request).body.size(), body.size());
    EXPECT_EQ(http::whole_time_allowed(500ms, 1024 * 1024), 60500ms);
    EXPECT_EQ(http::whole_time_allowed(500ms, 512 * 1024), 30500ms);
}

TEST(TransportTest, SetCookieHeadersOverTheLimitAreIgnored) {
    FakeService service;
    // Each line within libcurl's own limits; the first is exactly at the jar's limit, the second
    // one byte over it through an attribute.
    const std::string at_limit = "edge=" + std::string(http::MAX_SET_COOKIE_BYTES - 13, 'e') + "; Path=/";
    const std::string over = "over=o; Path=/; Comment=" + std::string(http::MAX_SET_COOKIE_BYTES - 23, 'c');
    ASSERT_EQ(at_limit.size(), http::MAX_SET_COOKIE_BYTES);
    ASSERT_EQ(over.size(), http::MAX_SET_COOKIE_BYTES + 1);
    Reply set = Reply::json({{"status", "OK"}});
    set.set_cookies = {at_limit, over, "small=1; Path=/"};
    service.on("/set/", set);
    service.on("/next/", Reply::json({{"status", "OK"}}));

    http::Session session;
    session.cookie_jar()->merge(session.post(request_to(service.base_url() + "set/")).cookies);
    std::vector<std::string> kept;
    for (const http::Cookie& cookie : session.cookie_jar()->snapshot())
        kept.push_back(cookie.name);
    EXPECT_EQ(kept, (std::vector<std::string>{"edge", "small"}));
    session.post(request_to(service.base_url() + "next/"));
    std::string sent = service.requests_to("/next/").at(0).header("Cookie").value_or("");
    EXPECT_NE(sent.find("small=1"), std::string::npos);
    EXPECT_NE(sent.find("edge=eee"), std::string::npos);
    EXPECT_EQ(sent.find("over="), std::string::npos);
}
