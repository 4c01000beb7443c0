/*
 * Checks proxy settings, finds the credentials inside proxy URLs and changes the client's own
 * setting. Hiding credentials goes in two steps: curl's parser reads the address, then a span is
 * searched in the text as the caller wrote it, and both masking and registration cut at that same
 * span. A setting is read and checked in full before the client's state is touched, so a refused
 * one changes nothing. The stored proxies and the live session's are changed together under
 * proxy_lock_.
 */
#include "service/proxies.h"

#include "service/client.h"
#include "service/curl_url.h"
#include "service/url.h"
#include "text/case.h"
#include "text/percent.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

namespace pagewell::service {

namespace {

constexpr std::array<std::string_view, 4> kProxySchemes = {"http", "https", "socks5", "socks5h"};

// Where the user information lies in the address: [first, last), or empty.
std::pair<std::size_t, std::size_t> credentials_span(const std::string& proxy, const ProxyAddress& address) {
    const std::size_t scheme_end = proxy.find("://");
    const std::size_t first = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    std::size_t at = std::string::npos;
    if (address.parsed) {
        // curl ends the user information at the first "@" of the authority.
        if (address.user.empty() && address.password.empty())
            return {0, 0};
        at = proxy.find('@', first);
        // An "@" behind the first "/", "?" or "#" belongs to the path, query or fragment. Without
        // such a character find_first_of gives npos, and the comparison lets the "@" pass.
        if (at == std::string::npos || at > proxy.find_first_of("/?#", first))
            return {0, 0};
    } else {
        at = proxy.rfind('@');
        if (at == std::string::npos || at < first)
            return {0, 0};
    }
    return {first, at};
}

}  // namespace

ProxyAddress parse_proxy_address(const std::string& proxy) {
    UrlGuard url;
    if (!url.url)
        throw std::bad_alloc();
    const std::string full = proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
    ProxyAddress address;
    const CURLUcode rc = curl_url_set(url.url, CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        address.error = curl_url_strerror(rc);
        return address;
    }
    address.parsed = true;
    address.scheme = text::ascii_lower(url.part(CURLUPART_SCHEME));
    address.host = url.part(CURLUPART_HOST);
    address.user = url.part(CURLUPART_USER);
    address.password = url.part(CURLUPART_PASSWORD);
    return address;
}

std::string mask_proxy_address(const std::string& proxy) {
    const auto [first, last] = credentials_span(proxy, parse_proxy_address(proxy));
    if (first == last)
        return proxy;
    return proxy.substr(0, first) + std::string(logging::SECRET_MASK) + proxy.substr(last);
}

StringMap read_proxy_setting(const FieldValue& setting, const char* format_refusal) {
    StringMap proxies;
    if (const auto* url = std::get_if<std::string>(&setting.get()))
        proxies = {{"http", *url}, {"https", *url}};
    else if (const auto* map = std::get_if<StringMap>(&setting.get()))
        proxies = *map;
    else
        throw ProxyConfigurationError(format_refusal);
    // The scheme checked is that of the proxy URL, not the map's key. An empty map passes and
    // comes back empty.
    for (const auto& [key, url] : proxies) {
        std::string scheme = split_url(url).scheme;
        if (std::find(kProxySchemes.begin(), kProxySchemes.end(), scheme) == kProxySchemes.end())
            throw ProxyConfigurationError("Unsupported proxy scheme: " + scheme);
    }
    return proxies;
}

void register_proxy_credentials(const StringMap& proxies, std::vector<logging::SecretRegistration>& out) {
    for (const auto& [key, url] : proxies) {
        const ProxyAddress address = parse_proxy_address(url);
        const auto [first, last] = credentials_span(url, address);
        if (first == last)
            continue;
        // Registrations are appended, so call_api can gather the client's and the call's proxies
        // in one vector.
        const std::string userinfo = url.substr(first, last - first);
        std::vector<std::string> secrets{userinfo};
        if (address.parsed) {
            secrets.push_back(address.user);
            secrets.push_back(address.password);
        } else {
            // Without curl's reading, the first ":" is taken for the end of the user's name.
            const std::size_t colon = userinfo.find(':');
            // With "bob:a:b" this gives "bob" and "a:b"; without a colon, the whole text counts as
            // the name.
            secrets.push_back(userinfo.substr(0, colon));
            if (colon != std::string::npos)
                secrets.push_back(userinfo.substr(colon + 1));
        }
        // A log line may show either form: "p%40ss" as written or "p@ss" decoded.
        for (const std::string& secret : secrets) {
            out.emplace_back(secret);
            out.emplace_back(text::percent_decode(secret));
        }
    }
}

void OrrinvaleApiClient::set_proxy(const FieldValue& proxies) {
    StringMap setting = read_proxy_setting(proxies, PROXY_FORMAT_REFUSAL);
    // Copied up front, so that running out of memory here cannot leave the session changed and
    // proxies_ not.
    StringMap stored = setting;
    // Made before the lock is taken: the lock is held for the two writes only.
    std::shared_ptr<http::Session> current = session();
    {
        std::lock_guard lock(proxy_lock_);
        // The session changes all or nothing, so a failure leaves both settings as they were.
        current->merge_proxies(setting);
        proxies_ = std::move(stored);
    }
    logger_->info("Proxy configuration set");
}

void OrrinvaleApiClient::unset_proxy() {
    std::shared_ptr<http::Session> current = session();
    {
        std::lock_guard lock(proxy_lock_);
        // Unset is an empty optional, which call_api tells apart from a configured map.
        proxies_.reset();
        current->clear_proxies();
    }
    logger_->info("Proxy configuration cleared");
}

}  // namespace pagewell::service
