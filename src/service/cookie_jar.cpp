/*
 * Converts cookies to and from tab-separated text lines and keeps them in a jar indexed twice: by
 * normalised domain for host look-ups, and by age for ordering and eviction. Each stored cookie
 * has a unique age that appears in both maps, so whatever adds, replaces or removes one must
 * update both under the same lock. Changes arrive through merge, which also enforces the limits;
 * readers receive copies, so nothing they hold depends on the lock afterwards.
 */
#include "service/cookie_jar.h"

#include <algorithm>
#include <charconv>

namespace pagewell::service::http {

namespace {
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Empty fields are kept, so n tabs give n + 1 parts. The parts are views into the line and must
// not outlive it.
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

// Fills a local cookie and moves it out only at the end, so the caller's cookie is unchanged when
// the line is refused.
bool parse_cookie_line(std::string_view line, Cookie& cookie) {
    Cookie c;
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        c.http_only = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    auto parts = split_tabs(line);
    // A cookie with an empty value still passes, since the trailing tab yields an empty seventh
    // part.
    if (parts.size() != 7)
        return false;
    c.domain = std::string(parts[0]);
    c.include_subdomains = parts[1] == "TRUE";
    c.path = std::string(parts[2]);
    c.secure = parts[3] == "TRUE";
    auto [ptr, ec] = std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), c.expires);
    // The whole field must be a number: "12x" stops before the end and is refused, as is an empty
    // field.
    if (ec != std::errc() || ptr != parts[4].data() + parts[4].size())
        return false;
    c.name = std::string(parts[5]);
    c.value = std::string(parts[6]);
    cookie = std::move(c);
    return true;
}

namespace {

// Gives the index key: ".Example.com" and "example.com" both become "example.com". Only one
// leading dot is dropped and only ASCII letters are lowered.
std::string domain_key(std::string_view domain) {
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    std::string key(domain);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

}  // namespace

std::vector<Cookie> CookieJar::snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<Cookie> all;
    all.reserve(domain_by_age_.size());
    for (const auto& [age, domain] : domain_by_age_) {
        const std::vector<Stored>& stored = by_domain_.find(domain)->second;
        // The search relies on both maps being in step; its result is dereferenced unchecked.
        all.push_back(std::find_if(stored.begin(), stored.end(), [&](const Stored& s) { return s.age == age; })->cookie);
    }
    return all;
}

std::vector<Cookie> CookieJar::for_host(std::string_view host) const {
    const std::string key = domain_key(host);
    std::lock_guard lock(mutex_);
    std::vector<Cookie> found;
    if (auto own = by_domain_.find(key); own != by_domain_.end())
        for (const Stored& s : own->second)
            found.push_back(s.cookie);
    // For "a.b.example.com" this tries "b.example.com", "example.com" and "com", so nearer domains
    // come first.
    for (std::size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', dot + 1)) {
        auto parent = by_domain_.find(std::string_view(key).substr(dot + 1));
        if (parent == by_domain_.end())
            continue;
        for (const Stored& s : parent->second)
            if (s.cookie.include_subdomains)
                found.push_back(s.cookie);
    }
    return found;
}

// The caller holds the lock and passes a domain key that is present. Removing the last cookie of a
// domain also destroys its vector, ending any reference to it.
void CookieJar::remove_locked(const std::string& domain, std::uint64_t age) {
    auto it = by_domain_.find(domain);
    std::erase_if(it->second, [&](const Stored& s) { return s.age == age; });
    if (it->second.empty())
        by_domain_.erase(it);
    domain_by_age_.erase(age);
}

void CookieJar::merge(const CookieChanges& changes) {
    std::lock_guard lock(mutex_);
    // Removals run first, so a cookie listed in both parts ends up stored.
    for (const Cookie& gone : changes.removed) {
        std::string key = domain_key(gone.domain);
        auto it = by_domain_.find(key);
        if (it == by_domain_.end())
            continue;
        // The key only selects the group; same_key compares the domain as written, so
        // ".example.com" and "example.com" remain separate cookies.
        auto found = std::find_if(it->second.begin(), it->second.end(),
                                  [&](const Stored& s) { return s.cookie.same_key(gone); });
        if (found != it->second.end())
            remove_locked(key, found->age);
    }
    for (const Cookie& cookie : changes.set) {
        std::string key = domain_key(cookie.domain);
        std::vector<Stored>& stored = by_domain_[key];
        auto found = std::find_if(stored.begin(), stored.end(), [&](const Stored& s) { return s.cookie.same_key(cookie); });
        const std::uint64_t age = next_age_++;
        if (found != stored.end()) {
            // The old age entry must go before the new one is added, or the cookie would be
            // counted twice.
            domain_by_age_.erase(found->age);
            found->cookie = cookie;
            found->age = age;
        } else {
            stored.push_back({cookie, age});
        }
        domain_by_age_.emplace(age, key);
        if (stored.size() > MAX_COOKIES_PER_DOMAIN) {
            // A replaced cookie keeps its place in the vector but gets a new age, so the front is
            // not necessarily the oldest.
            auto oldest = std::min_element(stored.begin(), stored.end(),
                                           [](const Stored& a, const Stored& b) { return a.age < b.age; });
            remove_locked(key, oldest->age);
        }
        while (domain_by_age_.size() > MAX_COOKIES) {
            // The map is sorted by age, so its first entry is the oldest cookie of the whole jar.
            auto oldest = domain_by_age_.begin();
            remove_locked(std::string(oldest->second), oldest->first);
        }
    }
}

// The age counter runs on, so later cookies still get higher ages.
void CookieJar::clear() {
    std::lock_guard lock(mutex_);
    by_domain_.clear();
    domain_by_age_.clear();
}

std::size_t CookieJar::size() const {
    std::lock_guard lock(mutex_);
    return domain_by_age_.size();
}

}  // namespace pagewell::service::http
