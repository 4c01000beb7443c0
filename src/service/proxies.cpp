#include "service/proxies.h"

#include "service/client.h"
#include "service/url.h"
#include "text/percent.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pagewell::service {

namespace {

constexpr std::array<std::string_view, 4> kProxySchemes = {"http", "https", "socks5", "socks5h"};

}  // namespace

StringMap read_proxy_setting(const FieldValue& setting, const char* format_refusal) {
    StringMap proxies;
    if (const auto* url = std::get_if<std::string>(&setting.get()))
        proxies = {{"http", *url}, {"https", *url}};
    else if (const auto* map = std::get_if<StringMap>(&setting.get()))
        proxies = *map;
    else
        throw ProxyConfigurationError(format_refusal);
    for (const auto& [key, url] : proxies) {
        std::string scheme = split_url(url).scheme;
        if (std::find(kProxySchemes.begin(), kProxySchemes.end(), scheme) == kProxySchemes.end())
            throw ProxyConfigurationError("Unsupported proxy scheme: " + scheme);
    }
    return proxies;
}

void register_proxy_passwords(const StringMap& proxies, std::vector<logging::SecretRegistration>& out) {
    for (const auto& [key, url] : proxies) {
        std::string authority = split_url(url).authority;
        std::size_t at = authority.rfind('@');
        if (at == std::string::npos)
            continue;
        std::string userinfo = authority.substr(0, at);
        std::size_t colon = userinfo.find(':');
        if (colon == std::string::npos)
            continue;
        std::string password = userinfo.substr(colon + 1);
        out.emplace_back(password);
        out.emplace_back(text::percent_decode(password));
    }
}

void OrrinvaleApiClient::set_proxy(const FieldValue& proxies) {
    StringMap setting = read_proxy_setting(proxies, PROXY_FORMAT_REFUSAL);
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
        proxies_.reset();
        current->clear_proxies();
    }
    logger_->info("Proxy configuration cleared");
}

}  // namespace pagewell::service
