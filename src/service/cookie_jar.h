#pragma once

// The cookies that the service set, shared by every request of one client. Requests run on threads
// of their own, so every access goes through the jar's lock.

#include <cstdint>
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

class CookieJar {
public:
    std::vector<Cookie> snapshot() const;
    // A cookie of the same name, domain and path replaces the old one.
    void merge(const CookieChanges& changes);
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<Cookie> cookies_;
};

}  // namespace pagewell::service::http
