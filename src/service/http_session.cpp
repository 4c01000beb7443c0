#include "service/http_session.h"

#include "logging/secret_masking.h"
#include "text/case.h"

#include <curl/curl.h>

#ifdef PAGEWELL_OPENSSL_NO_ATEXIT
#include <openssl/crypto.h>
#endif

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace pagewell::service::http {

namespace {

using Clock = std::chrono::steady_clock;

std::once_flag g_global_init;

constexpr std::size_t kMaxIdleHandles = 8;

}  // namespace

void global_init() {
    std::call_once(g_global_init, [] {
#ifdef PAGEWELL_OPENSSL_NO_ATEXIT
        // Request threads may still be running while the process exits; OpenSSL's own exit
        // handler would free what they use.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
#endif
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK)
            throw std::runtime_error(std::string("The HTTP library could not start: ") + curl_easy_strerror(rc));
    });
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    std::string wanted = text::ascii_lower(name);
    for (const auto& [key, value] : headers)
        if (text::ascii_lower(key) == wanted)
            return value;
    return std::nullopt;
}

Timeouts Timeouts::both(double seconds) {
    auto ms = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
    if (ms.count() < 1)
        ms = std::chrono::milliseconds(1);
    return Timeouts{ms, ms};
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
    return "other failure";
}

// ---------------------------------------------------------------------------------------------
// Handles: one easy handle per transfer, kept for the next one so that its open connections are
// used again.

struct Session::HandlePool {
    std::mutex mutex;
    std::vector<CURL*> idle;

    ~HandlePool() {
        for (CURL* handle : idle)
            curl_easy_cleanup(handle);
    }

    CURL* acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        CURL* handle = curl_easy_init();
        if (!handle)
            throw TransportError(FailureKind::Other, false, "The HTTP library could not make a transfer handle.");
        return handle;
    }

    void release(CURL* handle) {
        curl_easy_reset(handle);
        std::lock_guard lock(mutex);
        if (idle.size() < kMaxIdleHandles)
            idle.push_back(handle);
        else
            curl_easy_cleanup(handle);
    }
};

namespace {

// The state that libcurl's callbacks share with the transfer. Callbacks never throw: an error is
// kept here, the transfer aborted, and the error thrown again after curl_easy_perform.
struct Transfer {
    ResponseSink* sink = nullptr;
    Clock::duration read_timeout{};
    Clock::time_point last_activity{};
    bool connected = false;
    bool read_timed_out = false;
    bool stopped = false;
    bool headers_done = false;
    int status = 0;
    Headers headers;
    std::exception_ptr error;
    curl_off_t last_down = -1;
    curl_off_t last_up = -1;
};

bool finish_headers(Transfer& t) {
    t.headers_done = true;
    if (!t.sink->on_headers(t.status, t.headers)) {
        t.stopped = true;
        return false;
    }
    return true;
}

std::size_t on_header_line(char* buffer, std::size_t size, std::size_t count, void* data) noexcept {
    auto& t = *static_cast<Transfer*>(data);
    std::size_t length = size * count;
    try {
        t.last_activity = Clock::now();
        std::string_view line(buffer, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/") {
            // A new block: an interim (1xx) answer is followed by the real one.
            t.headers.clear();
            t.status = 0;
            std::size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
                    if (line[i] < '0' || line[i] > '9')
                        break;
                    t.status = t.status * 10 + (line[i] - '0');
                }
            }
        } else if (line.empty()) {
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
                t.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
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

int on_progress(void* data, curl_off_t, curl_off_t down_now, curl_off_t, curl_off_t up_now) noexcept {
    auto& t = *static_cast<Transfer*>(data);
    if (t.error || t.stopped)
        return 1;
    if (!t.connected)
        return 0;  // the connect time-out governs until the request is under way
    Clock::time_point now = Clock::now();
    if (down_now != t.last_down || up_now != t.last_up) {
        t.last_down = down_now;
        t.last_up = up_now;
        t.last_activity = now;
    }
    if (now - t.last_activity >= t.read_timeout) {
        t.read_timed_out = true;
        return 1;
    }
    return 0;
}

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
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

struct UrlGuard {
    CURLU* url = curl_url();
    ~UrlGuard() { curl_url_cleanup(url); }
    std::string part(CURLUPart which) const {
        char* value = nullptr;
        if (curl_url_get(url, which, &value, 0) != CURLUE_OK || !value)
            return {};
        std::string out(value);
        curl_free(value);
        return out;
    }
};

bool has_line_break_or_nul(std::string_view text) {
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

FailureKind classify(CURLcode rc, const Transfer& t, bool via_proxy, long connect_code) {
    if (t.read_timed_out)
        return FailureKind::ReadTimeout;
    if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT)
        return FailureKind::MalformedAddress;
    if (rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_PROXY)
        return FailureKind::Proxy;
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
    if (rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR)
        return t.headers_done ? FailureKind::IncompleteBody : FailureKind::ConnectionBroken;
    return FailureKind::Other;
}

// The lookup order of a proxy map: the exact scheme and host, the scheme, any scheme with that
// host, then "all".
std::string select_proxy(const StringMap& proxies, const std::string& scheme, const std::string& host) {
    const std::string keys[] = {scheme + "://" + host, scheme, "all://" + host, "all"};
    for (const std::string& key : keys)
        for (const auto& [name, url] : proxies)
            if (name == key)
                return url;
    return {};
}

class BufferSink : public ResponseSink {
public:
    BufferSink(Response& response, std::size_t limit) : response_(response), limit_(limit) {}
    bool on_headers(int status, const Headers& headers) override {
        response_.status = status;
        response_.headers = headers;
        return true;
    }
    bool on_body(std::string_view piece) override {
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

}  // namespace

// ---------------------------------------------------------------------------------------------

Session::Session() : jar_(std::make_shared<CookieJar>()), pool_(std::make_unique<HandlePool>()) {
    global_init();
}

Session::~Session() = default;

void Session::merge_proxies(const StringMap& proxies) {
    std::lock_guard lock(proxy_mutex_);
    for (const auto& [key, url] : proxies) {
        auto it = std::find_if(proxies_.begin(), proxies_.end(), [&](const auto& e) { return e.first == key; });
        if (it != proxies_.end())
            it->second = url;
        else
            proxies_.emplace_back(key, url);
    }
}

void Session::clear_proxies() {
    std::lock_guard lock(proxy_mutex_);
    proxies_.clear();
}

StringMap Session::proxies() const {
    std::lock_guard lock(proxy_mutex_);
    return proxies_;
}

Response Session::post(const Request& request) {
    Response response;
    response.url = request.url;
    BufferSink sink(response, request.max_body_bytes);
    perform(request, sink, &response.cookies);
    if (sink.too_large())
        throw TransportError(FailureKind::Other, true,
                             "The answer is longer than " + std::to_string(request.max_body_bytes) + " bytes.");
    return response;
}

void Session::post_streamed(const Request& request, ResponseSink& sink) {
    CookieChanges changes;
    perform(request, sink, &changes);
}

void Session::perform(const Request& request, ResponseSink& sink, CookieChanges* changes) {
    // Addresses: only absolute http and https URLs; nothing is sent for any other.
    UrlGuard url;
    if (!url.url)
        throw std::bad_alloc();
    CURLUcode url_rc = curl_url_set(url.url, CURLUPART_URL, request.url.c_str(), 0);
    if (url_rc != CURLUE_OK)
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Invalid URL '" + logging::mask_url_credentials(request.url) + "': " + curl_url_strerror(url_rc));
    std::string scheme = text::ascii_lower(url.part(CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https")
        throw TransportError(FailureKind::MalformedAddress, false,
                             "Protocol \"" + scheme + "\" is not supported: '" + logging::mask_url_credentials(request.url) + "'");

    SlistGuard headers;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || name.find(':') != std::string::npos || has_line_break_or_nul(name) ||
            has_line_break_or_nul(value))
            throw TransportError(FailureKind::Other, false, "Invalid header: '" + name.substr(0, 64) + "'");
        if (text::ascii_lower(name) == "content-type")
            has_content_type = true;
        headers.append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!has_content_type)
        headers.append("Content-Type: application/x-www-form-urlencoded");
    headers.append("Expect:");  // no 100-continue round trip for larger forms

    std::string proxy = select_proxy(request.proxies, scheme, url.part(CURLUPART_HOST));
    if (proxy.empty())
        proxy = select_proxy(proxies(), scheme, url.part(CURLUPART_HOST));
    bool via_proxy = !proxy.empty();

    std::vector<Cookie> sent = jar_->snapshot();

    CURL* handle = pool_->acquire();
    struct Release {
        HandlePool& pool;
        CURL* handle;
        ~Release() { pool.release(handle); }
    } release{*pool_, handle};

    Transfer t;
    t.sink = &sink;
    t.read_timeout = request.timeouts.read;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    long connect_ms = std::max<long>(1, static_cast<long>(request.timeouts.connect.count()));

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    // An empty proxy disables the proxy variables of the environment; an empty no-proxy list
    // keeps NO_PROXY from exempting hosts from a proxy we were given.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    long verify = request.verify_tls ? 1L : 0L;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, request.verify_tls ? 2L : 0L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, verify);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, request.verify_tls ? 2L : 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_data);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &t);
    // Our jar is the only source of cookies: the handle forgets what an earlier transfer left.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    for (const Cookie& cookie : sent)
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, to_cookie_line(cookie).c_str());

    CURLcode rc = curl_easy_perform(handle);

    if (t.error)
        std::rethrow_exception(t.error);
    if (rc == CURLE_OK || (t.stopped && !t.read_timed_out)) {
        if (rc == CURLE_OK && !t.headers_done) {
            long code = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
            t.status = static_cast<int>(code);
            finish_headers(t);
        }
        if (changes) {
            curl_slist* list = nullptr;
            std::vector<Cookie> after;
            if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
                for (curl_slist* item = list; item; item = item->next) {
                    Cookie cookie;
                    if (parse_cookie_line(item->data, cookie))
                        after.push_back(std::move(cookie));
                }
                curl_slist_free_all(list);
            }
            for (const Cookie& cookie : after)
                if (std::find(sent.begin(), sent.end(), cookie) == sent.end())
                    changes->set.push_back(cookie);
            for (const Cookie& cookie : sent)
                if (std::none_of(after.begin(), after.end(), [&](const Cookie& c) { return c.same_key(cookie); }))
                    changes->removed.push_back(cookie);
        }
        return;
    }

    long connect_code = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    FailureKind kind = classify(rc, t, via_proxy, connect_code);
    std::string message;
    if (kind == FailureKind::ReadTimeout && t.read_timed_out) {
        message = "Read timed out (no data for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t.read_timeout).count()) +
                  " ms)";
    } else {
        message = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
        if (via_proxy && connect_code >= 300 && message.find(std::to_string(connect_code)) == std::string::npos)
            message += " (proxy answered " + std::to_string(connect_code) + ")";
    }
    throw TransportError(kind, t.headers_done, logging::mask_url_credentials(message));
}

}  // namespace pagewell::service::http
