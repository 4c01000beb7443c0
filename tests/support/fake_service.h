#pragma once

// A fake of the maker's web service for tests: an HTTP (or HTTPS) server on 127.0.0.1 with a free
// port, in the test process. It records every request (method, path, headers, raw body, time) and
// answers from a script per path: status, headers, body, a delay before the headers, a slow body, a
// body cut short, a wrong Content-Length, a chunked body, cookies, and byte ranges of a POST.
//
//   pw_test::FakeService service;
//   service.on("/api/update/", pw_test::Reply::json({{"status", "OK"}}));
//   ... point the client at service.base_url() ...
//   EXPECT_EQ(service.requests().size(), 1u);

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace pw_test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: a proxy sees the absolute address here
    std::string path;
    HeaderList headers;
    std::string body;
    std::chrono::steady_clock::time_point time;
    int remote_port = 0;

    // The first header of that name, case ignored.
    std::optional<std::string> header(std::string_view name) const;
    // The body read as a form, in order, decoded ("+" is a blank).
    std::vector<std::pair<std::string, std::string>> form() const;
    // The names of the form's fields, in order.
    std::vector<std::string> form_names() const;
    // The value of one form field, if sent.
    std::optional<std::string> form_value(std::string_view name) const;
};

struct Reply {
    int status = 200;
    HeaderList headers;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::string> set_cookies;  // each a Set-Cookie value

    std::chrono::milliseconds delay_before_headers{0};
    // A slow body: pieces of this many bytes with the pause before each piece after the first.
    std::size_t piece_size = 0;
    std::chrono::milliseconds piece_pause{0};
    // The connection is closed after this many body bytes.
    std::optional<std::size_t> cut_after;
    // Content-Length to announce in place of the body's length (the connection is closed after).
    std::optional<std::size_t> declared_length;
    // A "Range: bytes=a-b" header gets 206 with that slice and Content-Range.
    bool honour_range = false;
    // The body goes in chunks, without Content-Length.
    bool chunked = false;

    static Reply json(const nlohmann::json& answer, int status = 200);
    static Reply text(int status, std::string body, std::string content_type = "text/plain");
};

using Script = std::function<Reply(const RecordedRequest&)>;

// A key and a self-signed certificate for 127.0.0.1, made at test time (PEM texts).
struct TlsIdentity {
    std::string certificate_pem;
    std::string private_key_pem;
};
TlsIdentity make_self_signed_identity();

class FakeService {
public:
    FakeService();
    explicit FakeService(const TlsIdentity& tls);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/" (https for a TLS service).
    std::string base_url() const;

    // Every request to the path gets this reply.
    void on(const std::string& path, Reply reply);
    // Requests to the path get these replies in turn; the last one repeats.
    void on(const std::string& path, std::vector<Reply> replies);
    void on(const std::string& path, Script script);
    // Requests to paths without a script (404 with an empty JSON object by default).
    void otherwise(Script script);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    // Connections accepted so far.
    std::size_t connection_count() const { return connections_->load(); }

    void stop();

private:
    void start(std::unique_ptr<httplib::Server> server, bool tls);
    Reply answer(const RecordedRequest& request);
    // Sleeps unless the service stops first; whether it slept the whole time.
    bool pause(std::chrono::milliseconds duration);

    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
    bool tls_ = false;
    std::shared_ptr<std::atomic<std::size_t>> connections_ = std::make_shared<std::atomic<std::size_t>>(0);

    mutable std::mutex mutex_;
    std::condition_variable stopping_cv_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, Script> scripts_;
    Script fallback_;
};

// Accepts every connection on 127.0.0.1 and closes it: at once without an answer, or, given a
// reply, after reading the request and sending the reply's bytes as they are (for answers that are
// not HTTP).
class ClosingListener {
public:
    explicit ClosingListener(std::string reply = {});
    ~ClosingListener();
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    int port() const { return port_; }
    std::string base_url() const;
    std::size_t connection_count() const { return connections_->load(); }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
    std::shared_ptr<std::atomic<std::size_t>> connections_ = std::make_shared<std::atomic<std::size_t>>(0);
};

// A port on 127.0.0.1 that takes connections (the system completes them) but never reads or answers:
// requests to it stay under way. It runs no thread, so a process may end at any time with it.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    std::string base_url() const;

private:
    std::intptr_t socket_ = -1;
    int port_ = 0;
};

// Sets (or removes, with nothing) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace pw_test
