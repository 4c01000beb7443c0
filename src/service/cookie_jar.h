#pragma once

// The cookies that the service set, shared by every request of one client. Requests run on threads
// of their own, so every access goes through the jar's lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::service::http {

struct Cookie {
    std::string domain;
    bool include_subdomains = false;
    std::string path = "/";
    bool secure = false;
    std::int64_t expires = 0;  // seconds since the epoch; 0 for a session cookie
    std::string name;
    std::string value;
    bool http_only = false;

    bool same_key(const Cookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
    bool operator==(const Cookie&) const = default;
};

// The line form of a cookie that libcurl reads and writes ("Netscape" format).
std::string to_cookie_line(const Cookie& cookie);
// The cookie of such a line; false for a line of another form.
bool parse_cookie_line(std::string_view line, Cookie& cookie);

// What one answer did to the cookies that its request carried.
struct CookieChanges {
    std::vector<Cookie> set;      // new or changed
    std::vector<Cookie> removed;  // expired by the answer

    bool empty() const { return set.empty() && removed.empty(); }
};

// A Set-Cookie header whose value (the cookie's name, value and attributes) is longer than this is
// ignored, as RFC 6265 lets a client do.
inline constexpr std::size_t MAX_SET_COOKIE_BYTES = 4096;

class CookieJar {
public:
    // The least that RFC 6265 asks a client to keep; beyond them the oldest cookies go first. A
    // cookie counts as new again when an answer sets it again.
    static constexpr std::size_t MAX_COOKIES = 3000;
    static constexpr std::size_t MAX_COOKIES_PER_DOMAIN = 50;

    // Every cookie, oldest first.
    std::vector<Cookie> snapshot() const;
    // The cookies that a request to `host` may carry: the host's own and those of its parent
    // domains that include subdomains (path, scheme and expiry are for the transfer to check).
    // Costs a look-up per label of the host, not a walk of the jar.
    std::vector<Cookie> for_host(std::string_view host) const;
    // A cookie of the same name, domain and path replaces the old one.
    void merge(const CookieChanges& changes);
    void clear();
    std::size_t size() const;

private:
    struct Stored {
        Cookie cookie;
        std::uint64_t age;  // order of being set
    };

    void remove_locked(const std::string& domain, std::uint64_t age);

    mutable std::mutex mutex_;
    // Keyed by the cookie's domain in lower case without a leading ".".
    std::map<std::string, std::vector<Stored>, std::less<>> by_domain_;
    std::map<std::uint64_t, std::string> domain_by_age_;
    std::uint64_t next_age_ = 0;
};

}  // namespace pagewell::service::http
