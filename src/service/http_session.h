#pragma once

// The HTTP transport of the service client, over libcurl: one pooled session per client. It takes
// nothing from the process environment (no proxy variables, no credentials), speaks HTTP/1.1 to
// http and https addresses only, keeps its own cookie jar, and sorts every failure into the kinds
// that the client and the downloader tell apart.

#include "logging/secret_masking.h"
#include "service/cookie_jar.h"
#include "service/form.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::service::http {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// The first header of that name (names compare without regard to case).
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// A transfer that keeps up 1 MiB a minute (about 17 KiB/s) is never cut by the bound below, while a
// server that sends a byte now and then cannot hold a request for ever.
inline constexpr std::chrono::seconds WHOLE_TIME_MARGIN_PER_MIB{60};

struct Timeouts {
    std::chrono::milliseconds connect{10000};
    // The longest wait for data once the request is under way: for the answer's headers and for
    // each piece of its body. It also bounds the whole attempt, from its start: no attempt lasts
    // longer than this plus WHOLE_TIME_MARGIN_PER_MIB for each MiB received (whole_time_allowed),
    // unless the request lifts that bound for its body (Request::bound_whole_body).
    std::chrono::milliseconds read{10000};

    static Timeouts both(double seconds);
};

// How long an attempt may have lasted once it has received that many bytes (headers and body).
std::chrono::milliseconds whole_time_allowed(std::chrono::milliseconds read_timeout, std::uint64_t received_bytes);

struct Request {
    std::string url;
    std::string body;  // sent as application/x-www-form-urlencoded unless a header says otherwise
    Headers headers;
    Timeouts timeouts;
    // Proxy URL per target scheme ("http", "https", also "all", "scheme://host", "all://host").
    // Entries missing here fall back to the session's proxy map.
    StringMap proxies;
    bool verify_tls = true;
    // Longest body that post() keeps in memory.
    std::size_t max_body_bytes = 32u * 1024u * 1024u;
    // Whether the bound on the whole attempt (see Timeouts) still holds once the answer's headers
    // have come. A file download lifts it for its body, which goes to disk as it comes, shows its
    // progress and can be stopped by the user: a slow line must not cut it, while a silence still
    // ends it after the read time-out.
    bool bound_whole_body = true;
    // The most bytes read from the connection at a time; 0 keeps the library's default (16 KiB).
    // The library takes 1 KiB to 512 KiB, and still hands a sink at most 16 KiB per call.
    std::size_t receive_buffer_bytes = 0;
};

struct Response {
    int status = 0;
    Headers headers;
    std::string body;
    std::string url;
    // What the answer did to the cookies that the request carried; merged into the jar only by
    // whoever takes the answer over.
    CookieChanges cookies;

    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

enum class FailureKind {
    ConnectFailed,     // the connection could not be opened or was refused, the host is unknown
    ConnectTimeout,    // the connect time-out ended the attempt
    ReadTimeout,       // no data for the read time-out, before or after the headers
    ConnectionBroken,  // the connection closed or failed before the answer's headers arrived
    IncompleteBody,    // the body broke off or ended before the length its answer announced
    Tls,               // the TLS handshake or the certificate check failed
    Proxy,             // the proxy could not be reached, refused the tunnel or failed
    MalformedAddress,  // no scheme, a scheme other than http/https, an unusable URL
    Other,
};

const char* failure_kind_name(FailureKind kind);

class TransportError : public std::runtime_error {
public:
    TransportError(FailureKind kind, bool headers_received, const std::string& message)
        : std::runtime_error(message), kind_(kind), headers_received_(headers_received) {}
    FailureKind kind() const { return kind_; }
    bool headers_received() const { return headers_received_; }

private:
    FailureKind kind_;
    bool headers_received_;
};

// Receives a streamed answer. on_headers comes once, before any body; returning false from any of
// these ends the transfer quietly (the answer is closed). Errors thrown here come out of
// post_streamed.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    virtual bool on_headers(int status, const Headers& headers) = 0;
    virtual bool on_body(std::string_view piece) = 0;
    // A sink that gives an interval is also called between the transfer's rounds, at least that
    // often whether data comes or not (from the start of the request on): to notice a stop, and to
    // hand on what it holds, while the line is slow or silent.
    virtual std::chrono::milliseconds tick_interval() const { return std::chrono::milliseconds::zero(); }
    virtual bool on_tick() { return true; }
};

// Once per process, before the first transfer; later calls do nothing. Safe from any thread.
void global_init();

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // POST with the whole answer in memory. Throws TransportError.
    Response post(const Request& request);
    // POST whose answer goes to the sink as it arrives. Throws TransportError, or what the sink threw.
    // Gives what the answer did to the cookies, for the caller to merge into the jar.
    CookieChanges post_streamed(const Request& request, ResponseSink& sink);

    const std::shared_ptr<CookieJar>& cookie_jar() const { return jar_; }

    // The session's own proxy map, which applies to every request for the schemes its request
    // does not name. Merging replaces entries of the same key and changes all or nothing. The
    // passwords of the proxies in the map stay masked in the log while the map holds them.
    void merge_proxies(const StringMap& proxies);
    void clear_proxies();
    StringMap proxies() const;

    // For the program's end: transfers under way end within about a tenth of a second and later
    // ones fail at once, all with a TransportError of kind Other. There is no reopening.
    void close();
    bool closed() const { return closed_; }

private:
    struct HandlePool;

    void perform(const Request& request, ResponseSink& sink, CookieChanges* changes);

    std::shared_ptr<CookieJar> jar_;
    std::unique_ptr<HandlePool> pool_;
    mutable std::mutex proxy_mutex_;
    StringMap proxies_;
    std::vector<logging::SecretRegistration> proxy_passwords_;
    std::atomic<bool> closed_{false};
};

}  // namespace pagewell::service::http
