#include "service/cookie_jar.h"

#include <algorithm>
#include <charconv>

namespace pagewell::service::http {

namespace {
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return parts;
}
}  // namespace

std::string to_cookie_line(const Cookie& c) {
    std::string line;
    if (c.http_only)
        line += kHttpOnlyPrefix;
    line += c.domain;
    line += c.include_subdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += c.path;
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(c.expires);
    line += '\t';
    line += c.name;
    line += '\t';
    line += c.value;
    return line;
}

bool parse_cookie_line(std::string_view line, Cookie& cookie) {
    Cookie c;
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        c.http_only = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    auto parts = split_tabs(line);
    if (parts.size() != 7)
        return false;
    c.domain = std::string(parts[0]);
    c.include_subdomains = parts[1] == "TRUE";
    c.path = std::string(parts[2]);
    c.secure = parts[3] == "TRUE";
    auto [ptr, ec] = std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), c.expires);
    if (ec != std::errc() || ptr != parts[4].data() + parts[4].size())
        return false;
    c.name = std::string(parts[5]);
    c.value = std::string(parts[6]);
    cookie = std::move(c);
    return true;
}

std::vector<Cookie> CookieJar::snapshot() const {
    std::lock_guard lock(mutex_);
    return cookies_;
}

void CookieJar::merge(const CookieChanges& changes) {
    std::lock_guard lock(mutex_);
    for (const Cookie& gone : changes.removed)
        std::erase_if(cookies_, [&](const Cookie& c) { return c.same_key(gone); });
    for (const Cookie& cookie : changes.set) {
        auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return c.same_key(cookie); });
        if (it != cookies_.end())
            *it = cookie;
        else
            cookies_.push_back(cookie);
    }
}

void CookieJar::clear() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

std::size_t CookieJar::size() const {
    std::lock_guard lock(mutex_);
    return cookies_.size();
}

}  // namespace pagewell::service::http
