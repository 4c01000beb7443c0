/*
 * Sends POST requests through libcurl and reports each outcome as an answer, a sink's stop or a
 * TransportError. Session::perform checks the address, headers and proxy, takes a multi handle
 * from the pool and sets up a fresh easy handle; run_transfer then drives it and enforces the time
 * limits. libcurl's callbacks run inside that loop and share one Transfer with it, through which
 * headers and body reach the ResponseSink. Once the loop ends, perform reads the flags in the
 * Transfer before it trusts libcurl's result code. Cookies come from the session's jar, and what
 * the answer changed is handed back to the caller.
 */
#include "service/http_session.h"

#include "logging/secret_masking.h"
#include "service/curl_url.h"
#include "service/proxies.h"
#include "text/case.h"

#include <curl/curl.h>

#ifdef PAGEWELL_OPENSSL_NO_ATEXIT
#include <openssl/crypto.h>
#endif

#include <algorithm>
#include <exception>
#include <mutex>

namespace pagewell::service::http {

namespace {

using Clock = std::chrono::steady_clock;

// If the start-up throws, the flag stays unset and the next call of global_init tries again.
std::once_flag g_global_init;

// Bounds only the handles lying idle; any number may be in use at once.
constexpr std::size_t kMaxIdleHandles = 8;

constexpr const char* kSessionClosed = "The connection was closed: the program is ending.";

}  // namespace

void global_init() {
    std::call_once(g_global_init, [] {
#ifdef PAGEWELL_OPENSSL_NO_ATEXIT
        // Request threads may still be running while the process exits; OpenSSL's own exit
        // handler would free what they use.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
#endif
        // Comes after the OpenSSL call above, because OpenSSL decides on its exit handler when it
        // is first initialised, and libcurl may be what initialises it.
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK)
            throw std::runtime_error(std::string("The HTTP library could not start: ") + curl_easy_strerror(rc));
    });
}

// Header names are compared without regard to case. Where a header is repeated, the first value in
// arrival order is returned.
std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    std::string wanted = text::ascii_lower(name);
    for (const auto& [key, value] : headers)
        if (text::ascii_lower(key) == wanted)
            return value;
    return std::nullopt;
}

Timeouts Timeouts::both(double seconds) {
    // Adding 0.5 before the cut rounds to the nearest millisecond: 2.5 s gives 2500 ms. Anything
    // that comes out below 1 ms is raised to 1, so a limit is never zero.
    auto ms = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
    if (ms.count() < 1)
        ms = std::chrono::milliseconds(1);
    return Timeouts{ms, ms};
}

std::chrono::milliseconds whole_time_allowed(std::chrono::milliseconds read_timeout, std::uint64_t received_bytes) {
    constexpr std::uint64_t mib = 1024 * 1024;
    const auto margin_ms = static_cast<std::uint64_t>(std::chrono::milliseconds(WHOLE_TIME_MARGIN_PER_MIB).count());
    // The whole and the broken MiB are scaled apart, which keeps the products small for large
    // downloads without losing the fraction. With a margin of 1000 ms, 1.5 MiB adds 1000 + 524288
    // * 1000 / 1048576 = 1500 ms.
    return read_timeout + std::chrono::milliseconds(received_bytes / mib * margin_ms + received_bytes % mib * margin_ms / mib);
}

const char* failure_kind_name(FailureKind kind) {
    switch (kind) {
    case FailureKind::ConnectFailed: return "connect failed";
    case FailureKind::ConnectTimeout: return "connect time-out";
    case FailureKind::ReadTimeout: return "read time-out";
    case FailureKind::ConnectionBroken: return "connection broken";
    case FailureKind::IncompleteBody: return "incomplete body";
    case FailureKind::Tls: return "TLS failure";
    case FailureKind::Proxy: return "proxy failure";
    case FailureKind::MalformedAddress: return "malformed address";
    case FailureKind::Other: return "other failure";
    }
    // Reached only by a value that is none of the enumerators.
    return "other failure";
}

// ---------------------------------------------------------------------------------------------
// Connections are kept by libcurl's multi handles, which the session pools; every transfer gets a
// new easy handle, so that nothing one transfer leaves in a handle (cookies, their per-transfer
// count, options) reaches the next.

struct Session::HandlePool {
    // Guards idle. A handle that has been acquired is out of the list and belongs to one transfer
    // until it is released.
    std::mutex mutex;
    std::vector<CURLM*> idle;

    ~HandlePool() {
        for (CURLM* multi : idle)
            curl_multi_cleanup(multi);
    }

    CURLM* acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                // The handle released last is taken first, as its connections have been idle for
                // the shortest time and are the likeliest to be still open.
                CURLM* multi = idle.back();
                idle.pop_back();
                return multi;
            }
        }
        // Made outside the lock, so that other threads can take or return handles meanwhile.
        CURLM* multi = curl_multi_init();
        if (!multi)
            throw TransportError(FailureKind::Other, false, "The HTTP library could not make a transfer handle.");
        return multi;
    }

    void release(CURLM* multi) {
        std::lock_guard lock(mutex);
        if (idle.size() < kMaxIdleHandles)
            idle.push_back(multi);
        else
            curl_multi_cleanup(multi);
    }
};

namespace {

// The state that libcurl's callbacks share with the transfer. Callbacks never throw: an error is
// kept here, the transfer aborted, and the error thrown again after curl_easy_perform.
struct Transfer {
    ResponseSink* sink = nullptr;
    // Moved on by headers, body pieces, upload or download progress and the start of the request;
    // the silence limit counts from here.
    Clock::time_point last_activity{};
    std::uint64_t received = 0;  // bytes of headers and body
    // Set just before the request is sent on a new or reused connection. It decides whether a
    // time-out is reported as connect or read, and whether silence is measured at all.
    bool connected = false;
    bool read_timed_out = false;  // a silence or the whole time ran over (time_limit_message says which)
    std::string time_limit_message;
    // The sink asked for the end. perform treats this as a normal finish and not as a failure.
    bool stopped = false;
    bool closed = false;  // the session was closed under the transfer
    // Once set, later header lines such as trailers are not added, and the sink is not told of
    // headers again.
    bool headers_done = false;
    int status = 0;
    Headers headers;
    std::exception_ptr error;
    // Starts at -1 so that the first progress report counts as a change, even at zero bytes.
    curl_off_t last_down = -1;
    curl_off_t last_up = -1;
    // Names of cookies that only overlong Set-Cookie headers named, and of those that others named.
    std::vector<std::string> overlong_cookie_names;
    std::vector<std::string> cookie_names;
};

// Takes what stands before the first "=" or ";" and trims it: "sid=abc; Path=/" gives "sid".
std::string set_cookie_name(std::string_view value) {
    std::string_view name = value.substr(0, value.find_first_of("=;"));
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return std::string(name);
}

bool finish_headers(Transfer& t) {
    // Set before the sink is called, so that a sink that throws is not called a second time.
    t.headers_done = true;
    if (!t.sink->on_headers(t.status, t.headers)) {
        t.stopped = true;
        return false;
    }
    return true;
}

// libcurl calls this once for each header line. Returning anything but the line's length makes it
// abort the transfer, which is how a stop or an exception gets out; the flag or the kept error
// then tells perform which it was.
std::size_t on_header_line(char* buffer, std::size_t size, std::size_t count, void* data) noexcept {
    auto& t = *static_cast<Transfer*>(data);
    std::size_t length = size * count;
    try {
        t.last_activity = Clock::now();
        t.received += length;
        std::string_view line(buffer, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/") {
            // A new block: an interim (1xx) answer is followed by the real one.
            t.headers.clear();
            t.status = 0;
            std::size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                // At most three digits after the first blank: "HTTP/1.1 200 OK" gives 2, 20, 200.
                // A line without digits there leaves the status at 0.
                for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
                    if (line[i] < '0' || line[i] > '9')
                        break;
                    t.status = t.status * 10 + (line[i] - '0');
                }
            }
        } else if (line.empty()) {
            // The empty line ends a block. Blocks with a status below 200 are interim and are not
            // shown to the sink.
            if (t.status >= 200 && !t.headers_done && !finish_headers(t))
                return 0;
        } else if (!t.headers_done) {
            std::size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.remove_suffix(1);
                std::string name(line.substr(0, colon));
                // The name is noted in one of two lists by the size of its value; cookie_changes
                // uses them to leave out cookies that only overlong headers set.
                if (text::ascii_lower(name) == "set-cookie")
                    (value.size() > MAX_SET_COOKIE_BYTES ? t.overlong_cookie_names : t.cookie_names)
                        .push_back(set_cookie_name(value));
                // Repeated headers are kept as separate entries in the order they came.
                t.headers.emplace_back(std::move(name), std::string(value));
            }
        }
        return length;
    } catch (...) {
        t.error = std::current_exception();
        return 0;
    }
}

std::size_t on_body_data(char* buffer, std::size_t size, std::size_t count, void* data) noexcept {
    auto& t = *static_cast<Transfer*>(data);
    std::size_t length = size * count;
    try {
        t.last_activity = Clock::now();
        t.received += length;
        // The sink must see the headers before any body, so they are handed over here if no empty
        // line has done so.
        if (!t.headers_done && !finish_headers(t))
            return 0;
        if (length > 0 && !t.sink->on_body(std::string_view(buffer, length))) {
            t.stopped = true;
            return 0;
        }
        return length;
    } catch (...) {
        t.error = std::current_exception();
        return 0;
    }
}

// Notes progress of the upload as activity; the time limits are checked by the transfer loop.
int on_progress(void* data, curl_off_t, curl_off_t down_now, curl_off_t, curl_off_t up_now) noexcept {
    auto& t = *static_cast<Transfer*>(data);
    // A non-zero return aborts the transfer. This ends it also when a failure was noted elsewhere
    // between two callbacks.
    if (t.error || t.stopped)
        return 1;
    if (down_now != t.last_down || up_now != t.last_up) {
        t.last_down = down_now;
        t.last_up = up_now;
        t.last_activity = Clock::now();
    }
    return 0;
}

// libcurl calls this when the connection, with any proxy tunnel and TLS handshake, stands and the
// request is about to go out. Resetting the activity time keeps slow connecting from counting as
// silence.
int on_connected(void* data, char*, char*, int, int) noexcept {
    auto& t = *static_cast<Transfer*>(data);
    t.connected = true;
    t.last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

struct SlistGuard {
    curl_slist* list = nullptr;
    ~SlistGuard() { curl_slist_free_all(list); }
    void append(const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list intact, so list is
        // replaced only after the check and the destructor still frees it.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

bool has_line_break_or_nul(std::string_view text) {
    // The length is given because the literal holds a NUL, at which a plain C string would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_tls_failure(CURLcode rc) {
    switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// Turns libcurl's result into the session's failure kinds. The order matters, since one code can
// mean different things: the client's own time limits come first, then the address, then the
// proxy, and only then the general network codes.
FailureKind classify(CURLcode rc, const Transfer& t, bool via_proxy, long connect_code) {
    if (t.read_timed_out)
        return t.connected ? FailureKind::ReadTimeout : FailureKind::ConnectTimeout;
    // Once the request is under way these mean that the answer is not HTTP (HTTP/0.9, a garbage
    // status line): the connection is of no use, not the address.
    if ((rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT) && !t.connected)
        return FailureKind::MalformedAddress;
    if (rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_PROXY)
        return FailureKind::Proxy;
    // connect_code is the proxy's answer to CONNECT; 300 or more is a refusal, for example 407.
    // Without a connection ready for the request, a network error under a proxy is put down to the
    // proxy, as that is the host being talked to.
    if (via_proxy && (connect_code >= 300 || (!t.connected && (rc == CURLE_COULDNT_CONNECT || rc == CURLE_RECV_ERROR ||
                                                                 rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING))))
        return FailureKind::Proxy;
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return t.connected ? FailureKind::ReadTimeout : FailureKind::ConnectTimeout;
    if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST)
        return FailureKind::ConnectFailed;
    if (is_tls_failure(rc))
        return FailureKind::Tls;
    if (rc == CURLE_PARTIAL_FILE)
        return FailureKind::IncompleteBody;
    // The same codes are told apart by how far the answer got: a reset after the headers is an
    // incomplete body, one before them a broken connection.
    if (rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_WEIRD_SERVER_REPLY ||
        rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT)
        return t.headers_done ? FailureKind::IncompleteBody : FailureKind::ConnectionBroken;
    return FailureKind::Other;
}

// A proxy address that cannot be used fails before anything is sent, as an address.
void check_proxy_address(const std::string& proxy) {
    // Both the parse and the scheme list are checked before libcurl sees the address, and the
    // address enters the messages only through mask_proxy_address.
    const ProxyAddress address = parse_proxy_address(proxy);
    if (!address.parsed)
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Invalid proxy URL '" + mask_proxy_address(proxy) + "': " + address.error);
    static constexpr std::string_view kProxySchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    if (std::find(std::begin(kProxySchemes), std::end(kProxySchemes), address.scheme) == std::end(kProxySchemes))
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Unsupported proxy scheme \"" + address.scheme + "\": '" + mask_proxy_address(proxy) + "'");
    if (address.host.empty())
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Invalid proxy URL '" + mask_proxy_address(proxy) + "': no host");
}

// Runs the transfer, checking its time limits between rounds: the read time-out as the longest
// silence once the request is under way, and the whole attempt's time (see Timeouts), for a
// download's body only when the request asks for it.
CURLcode run_transfer(CURLM* multi, CURL* handle, Transfer& t, const Request& request,
                      const std::atomic<bool>& session_closed) {
    // Each round looks at the closed flag and the sink's tick, lets libcurl work, then checks the
    // limits and sleeps until something is due. Callbacks run within curl_multi_perform on this
    // same thread, so the Transfer needs no lock.
    const Timeouts& timeouts = request.timeouts;
    const Clock::time_point start = Clock::now();
    t.last_activity = start;
    // A closed session is looked at this often, and a sink's ticks come at their own interval.
    constexpr auto kClosedCheck = std::chrono::milliseconds(100);
    const std::chrono::milliseconds tick = t.sink->tick_interval();
    Clock::time_point next_tick = start + tick;
    while (true) {
        // Only the flag tells this abort from a sink's stop, since both return the same code.
        if (session_closed) {
            t.closed = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (tick.count() > 0 && Clock::now() >= next_tick) {
            // Counted from now and not from the tick that was due, so that a delay is not followed
            // by a burst of ticks.
            next_tick = Clock::now() + tick;
            if (!t.sink->on_tick()) {
                t.stopped = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
        }
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK)
            throw TransportError(FailureKind::Other, t.headers_done, curl_multi_strerror(mc));
        // The multi handle carries this one transfer, so nothing running means it has ended and
        // its result waits in the message queue. Should no message be found, the end is reported
        // as an empty answer.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == handle)
                    return msg->data.result;
            return CURLE_GOT_NOTHING;
        }
        const Clock::time_point now = Clock::now();
        // Until the headers are complete the limit holds for every request; afterwards a long
        // download may go on without it if the request did not ask for the bound.
        const bool whole_bound = request.bound_whole_body || !t.headers_done;
        const Clock::time_point whole_limit =
            whole_bound ? start + whole_time_allowed(timeouts.read, t.received) : Clock::time_point::max();
        if (now >= whole_limit) {
            t.read_timed_out = true;
            t.time_limit_message =
                "Read timed out (the answer took longer than " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(whole_limit - start).count()) +
                " ms for " + std::to_string(t.received) + " bytes)";
            return CURLE_OPERATION_TIMEDOUT;
        }
        Clock::time_point next_check = whole_limit;
        // Before the connection stands there is no silence to measure; libcurl's own connect
        // time-out covers that stretch.
        if (t.connected) {
            const Clock::time_point silence_limit = t.last_activity + timeouts.read;
            if (now >= silence_limit) {
                t.read_timed_out = true;
                t.time_limit_message =
                    "Read timed out (no data for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeouts.read).count()) +
                    " ms)";
                return CURLE_OPERATION_TIMEDOUT;
            }
            next_check = std::min(next_check, silence_limit);
        }
        // The cast drops fractions, so 1 ms is added to wake after the limit and not just before
        // it: 0.4 ms left gives a wait of 1 ms. The clamp then caps the sleep at 100 ms, so that a
        // closed session is noticed soon.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_check - now) + std::chrono::milliseconds(1);
        wait = std::clamp(wait, std::chrono::milliseconds(1), kClosedCheck);
        // The upper bound is the wait found so far, so a tick can only shorten it: with 100 ms to
        // wait and a tick due in 30, the sleep is 31 ms. A tick already due gives the minimum of 1
        // ms.
        if (tick.count() > 0)
            wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now) +
                                  std::chrono::milliseconds(1),
                              std::chrono::milliseconds(1), wait);
        // Returns early when a socket has something to do, so the wait does not slow the transfer.
        // Unlike curl_multi_wait it also sleeps when there is no socket yet, which keeps the loop
        // from spinning.
        mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (mc != CURLM_OK)
            throw TransportError(FailureKind::Other, t.headers_done, curl_multi_strerror(mc));
    }
}

// The lookup order of a proxy map: the exact scheme and host, the scheme, any scheme with that
// host, then "all".
std::string select_proxy(const StringMap& proxies, const std::string& scheme, const std::string& host) {
    // The keys form the outer loop, so precedence follows this list and not the order of the map:
    // an entry for "https" wins over "all" wherever each stands. Names are compared exactly.
    const std::string keys[] = {scheme + "://" + host, scheme, "all://" + host, "all"};
    for (const std::string& key : keys)
        for (const auto& [name, url] : proxies)
            if (name == key)
                return url;
    return {};
}

// Collects an answer in memory up to a limit. It refers to the Response it fills, which must
// outlive it.
class BufferSink : public ResponseSink {
public:
    BufferSink(Response& response, std::size_t limit) : response_(response), limit_(limit) {}
    bool on_headers(int status, const Headers& headers) override {
        response_.status = status;
        response_.headers = headers;
        return true;
    }
    bool on_body(std::string_view piece) override {
        // Checked before the piece is added, so the body never grows past the limit; one of
        // exactly the limit is accepted. Returning false looks like an ordinary stop to perform,
        // hence the separate flag for post to ask for.
        if (response_.body.size() + piece.size() > limit_) {
            too_large_ = true;
            return false;
        }
        response_.body.append(piece);
        return true;
    }
    bool too_large() const { return too_large_; }

private:
    Response& response_;
    std::size_t limit_;
    bool too_large_ = false;
};

// What the answer did to the cookies that the request carried, read back from the handle. A cookie
// that only overlong Set-Cookie headers named is left out.
CookieChanges cookie_changes(CURL* handle, const std::vector<Cookie>& sent, const Transfer& t) {
    // Works by comparing the cookies sent with those the handle holds afterwards. If a=1 and b=2
    // were sent and the handle now holds a=3, then a=3 is reported as set and b as removed; a is
    // not removed, as its key is still there.
    CookieChanges changes;
    std::vector<Cookie> after;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* item = list; item; item = item->next) {
            Cookie cookie;
            if (parse_cookie_line(item->data, cookie))
                after.push_back(std::move(cookie));
        }
        curl_slist_free_all(list);
    }
    auto only_overlong = [&](const Cookie& cookie) {
        auto named = [&](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), cookie.name) != names.end();
        };
        // A cookie that a header of acceptable size named as well is still reported.
        return named(t.overlong_cookie_names) && !named(t.cookie_names);
    };
    for (const Cookie& cookie : after)
        if (std::find(sent.begin(), sent.end(), cookie) == sent.end() && !only_overlong(cookie))
            changes.set.push_back(cookie);
    // libcurl drops a cookie that the answer expired, so a removal shows only as a missing key.
    for (const Cookie& cookie : sent)
        if (std::none_of(after.begin(), after.end(), [&](const Cookie& c) { return c.same_key(cookie); }))
            changes.removed.push_back(cookie);
    return changes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Session::Session() : jar_(std::make_shared<CookieJar>()), pool_(std::make_unique<HandlePool>()) {
    global_init();
}

// Defined here because destroying the pool needs the complete HandlePool. No transfer may be
// running by then, as perform returns its multi handle to the pool on its way out.
Session::~Session() = default;

void Session::merge_proxies(const StringMap& proxies) {
    // What the map no longer holds is let go once the lock is released.
    StringMap merged;
    // Declared before the lock, so that after the swaps these hold the old contents and are
    // destroyed only when the mutex is free again.
    std::vector<logging::SecretRegistration> passwords;
    std::lock_guard lock(proxy_mutex_);
    // The changes are made on a copy. If anything throws before the swaps, the session keeps its
    // former map and registrations together.
    merged = proxies_;
    for (const auto& [key, url] : proxies) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.first == key; });
        if (it != merged.end())
            it->second = url;
        else
            merged.emplace_back(key, url);
    }
    register_proxy_credentials(merged, passwords);
    proxies_.swap(merged);
    proxy_passwords_.swap(passwords);
}

void Session::clear_proxies() {
    StringMap cleared;
    std::vector<logging::SecretRegistration> passwords;
    std::lock_guard lock(proxy_mutex_);
    proxies_.swap(cleared);
    proxy_passwords_.swap(passwords);
}

StringMap Session::proxies() const {
    std::lock_guard lock(proxy_mutex_);
    // A copy, so the caller can search it without holding the lock while another thread changes
    // the map.
    return proxies_;
}

Response Session::post(const Request& request) {
    Response response;
    response.url = request.url;
    BufferSink sink(response, request.max_body_bytes);
    perform(request, sink, &response.cookies);
    // A sink's stop is no failure to perform, so an answer over the limit would otherwise be
    // returned cut short as if complete.
    if (sink.too_large())
        throw TransportError(FailureKind::Other, true,
                             "The answer is longer than " + std::to_string(request.max_body_bytes) + " bytes.");
    return response;
}

CookieChanges Session::post_streamed(const Request& request, ResponseSink& sink) {
    CookieChanges changes;
    perform(request, sink, &changes);
    return changes;
}

void Session::close() {
    // Only sets the flag and does not wait. Later calls of perform are refused, and a running
    // transfer notices it at the next round of its loop, whose sleeps last at most about 100 ms.
    closed_ = true;
}

// Returns normally both for a finished answer, whatever its HTTP status, and for one the sink
// stopped. Every other end is an exception: an error thrown by the sink comes out unchanged,
// transport failures as TransportError, whose second argument tells whether the answer's headers
// had arrived.
void Session::perform(const Request& request, ResponseSink& sink, CookieChanges* changes) {
    if (closed_)
        throw TransportError(FailureKind::Other, false, kSessionClosed);
    // Addresses: only absolute http and https URLs; nothing is sent for any other.
    UrlGuard url;
    if (!url.url)
        throw std::bad_alloc();
    // With no flags libcurl does not guess a scheme, so an address without one is refused here.
    CURLUcode url_rc = curl_url_set(url.url, CURLUPART_URL, request.url.c_str(), 0);
    if (url_rc != CURLUE_OK)
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Invalid URL '" + logging::mask_url_credentials(request.url) + "': " +
                                 curl_url_strerror(url_rc));
    std::string scheme = text::ascii_lower(url.part(CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https")
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Protocol \"" + scheme + "\" is not supported: '" +
                                 logging::mask_url_credentials(request.url) + "'");
    const std::string host = url.part(CURLUPART_HOST);

    // libcurl uses this list without copying it. Declared before the easy handle, it is freed
    // after it.
    SlistGuard headers;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        // A line break would end the header and begin another, and a NUL would cut the line short.
        // The message gives only the start of the name and leaves out the value, which may be a
        // secret.
        if (name.empty() || name.find(':') != std::string::npos || has_line_break_or_nul(name) ||
            has_line_break_or_nul(value))
            throw TransportError(FailureKind::Other, false, "Invalid header: '" + name.substr(0, 64) + "'");
        if (text::ascii_lower(name) == "content-type")
            has_content_type = true;
        // "Name;" is libcurl's notation for a header with an empty value; "Name:" would remove the
        // header instead.
        headers.append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!has_content_type)
        headers.append("Content-Type: application/x-www-form-urlencoded");
    headers.append("Expect:");  // no 100-continue round trip for larger forms

    // The request's own proxies come first. The session's map is asked only if they give no
    // address for this scheme and host.
    std::string proxy = select_proxy(request.proxies, scheme, host);
    if (proxy.empty())
        proxy = select_proxy(proxies(), scheme, host);
    bool via_proxy = !proxy.empty();
    if (via_proxy)
        check_proxy_address(proxy);

    // Cookies name an IPv6 host without its brackets.
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    const std::vector<Cookie> sent = jar_->for_host(bracketed ? host.substr(1, host.size() - 2) : host);

    // Declared in this order so that the easy handle leaves the multi handle, and is freed, before
    // the multi handle goes back to the pool.
    CURLM* multi = pool_->acquire();
    struct ReleaseMulti {
        HandlePool& pool;
        CURLM* multi;
        ~ReleaseMulti() { pool.release(multi); }
    } release_multi{*pool_, multi};
    struct EasyHandle {
        CURLM* multi;
        CURL* handle = curl_easy_init();
        // Tells the destructor whether there is anything to detach: if adding the handle fails, it
        // is only freed.
        bool attached = false;
        ~EasyHandle() {
            if (attached)
                curl_multi_remove_handle(multi, handle);
            curl_easy_cleanup(handle);
        }
    } easy{multi};
    if (!easy.handle)
        throw TransportError(FailureKind::Other, false, "The HTTP library could not make a transfer handle.");
    CURL* handle = easy.handle;

    Transfer t;
    t.sink = &sink;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    // At least 1 ms, because libcurl takes 0 as its default connect time-out of 300 seconds.
    long connect_ms = std::max<long>(1, static_cast<long>(request.timeouts.connect.count()));

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 3xx answer reaches the sink like any other.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl reads the body from the request's own memory, so the request must stay unchanged
    // until the transfer ends. The size is set explicitly because the body may contain NUL bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    // Zero leaves libcurl's default; other sizes are brought between 1 KiB and 512 KiB.
    if (request.receive_buffer_bytes > 0)
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE,
                         static_cast<long>(std::clamp<std::size_t>(request.receive_buffer_bytes, 1024, 512 * 1024)));
    // An empty proxy disables the proxy variables of the environment; an empty no-proxy list
    // keeps NO_PROXY from exempting hosts from a proxy we were given.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    // Without this the proxy's answer to CONNECT would reach on_header_line and its status be
    // taken for the service's.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    long verify = request.verify_tls ? 1L : 0L;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify);
    // 2 demands that the certificate names the host; it has no intermediate setting to fall back
    // to here, only 0 for no check.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, request.verify_tls ? 2L : 0L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, verify);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, request.verify_tls ? 2L : 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_data);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    // Progress reports are off by default, and on_progress would not be called without this.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &t);
    // Our jar is the only source of cookies: the handle is new and gets the host's cookies only.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    // libcurl copies each line, so the temporary string may go at once.
    for (const Cookie& cookie : sent)
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, to_cookie_line(cookie).c_str());

    CURLMcode added = curl_multi_add_handle(multi, handle);
    if (added != CURLM_OK)
        throw TransportError(FailureKind::Other, false, curl_multi_strerror(added));
    easy.attached = true;
    CURLcode rc = run_transfer(multi, handle, t, request, closed_);

    // Comes first: a callback that failed shows in rc only as a general abort, while the kept
    // exception holds the real reason.
    if (t.error)
        std::rethrow_exception(t.error);
    if (t.closed)
        throw TransportError(FailureKind::Other, t.headers_done, kSessionClosed);
    if (rc == CURLE_OK || (t.stopped && !t.read_timed_out)) {
        // The transfer succeeded without a complete header block being seen, so the sink still
        // gets its headers call. This runs outside libcurl, so an exception from the sink goes
        // straight to the caller.
        if (rc == CURLE_OK && !t.headers_done) {
            long code = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
            t.status = static_cast<int>(code);
            finish_headers(t);
        }
        // Must happen while the easy handle lives, since the cookies are read back from it.
        if (changes)
            *changes = cookie_changes(handle, sent, t);
        return;
    }

    // Stays 0 when no CONNECT was answered, as with plain http through a proxy.
    long connect_code = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    FailureKind kind = classify(rc, t, via_proxy, connect_code);
    // A proxy that asks for credentials may close the connection without reading the request's
    // body, which resets it under the rest of its answer. The status says all that answer has to
    // say, so it is handed over as it came (its cookies are not taken).
    if (kind == FailureKind::IncompleteBody && t.status == 407)
        return;
    std::string message;
    if (t.read_timed_out) {
        message = t.time_limit_message;
    } else {
        // The buffer holds the details of this failure if libcurl wrote any; otherwise the general
        // text of the code is used.
        message = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
        // The proxy's status is added only if the text does not already contain the number, so a
        // 407 is not named twice.
        if (via_proxy && connect_code >= 300 && message.find(std::to_string(connect_code)) == std::string::npos)
            message += " (proxy answered " + std::to_string(connect_code) + ")";
    }
    // libcurl's text may quote an address, so credentials in it are masked before the message
    // leaves.
    throw TransportError(kind, t.headers_done, logging::mask_url_credentials(message));
}

}  // namespace pagewell::service::http
