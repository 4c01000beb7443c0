#pragma once

// Proxy settings of the service client: reading a setting (one URL for both schemes, or a map from
// target scheme to proxy URL), the schemes a proxy may speak, and keeping proxy passwords out of
// the log. The client's own setting (set_proxy, unset_proxy) and the proxies given to one call are
// read and checked alike.

#include "logging/secret_masking.h"
#include "service/form.h"

#include <string>
#include <vector>

namespace pagewell::service {

inline constexpr const char* PROXY_FORMAT_REFUSAL = "Unsupported proxy format; provide URL string or dict";
inline constexpr const char* PER_CALL_PROXY_FORMAT_REFUSAL = "Per-call proxies must be a URL string or a dict";

// The map a setting stands for: a text serves "http" and "https", a map is copied. Any other value
// raises ProxyConfigurationError with `format_refusal`; a URL whose scheme (lower-cased, empty when
// it has none) is not http, https, socks5 or socks5h raises "Unsupported proxy scheme: " + scheme.
// libcurl brings its SOCKS support with its proxy support, so a SOCKS scheme is never refused for
// want of it.
StringMap read_proxy_setting(const FieldValue& setting, const char* format_refusal);

// A proxy address as curl's URL parser reads it, "http://" assumed when it names no scheme.
struct ProxyAddress {
    bool parsed = false;
    std::string error;  // curl's text when it could not be parsed
    std::string scheme;  // lower case
    std::string host;
    std::string user;      // as written (percent-encoded), empty when none
    std::string password;  // as written (percent-encoded), empty when none
};
ProxyAddress parse_proxy_address(const std::string& proxy);

// The address with its credentials masked, whatever characters they hold: the user information
// as curl reads it when the address parses, otherwise everything between "://" (or the start)
// and the last "@".
std::string mask_proxy_address(const std::string& proxy);

// Keeps the credentials of each proxy URL (the user and the password, as written and
// percent-decoded, and the user information whole, as mask_proxy_address finds them) masked in
// every log record for as long as the registrations live.
void register_proxy_credentials(const StringMap& proxies, std::vector<logging::SecretRegistration>& out);

}  // namespace pagewell::service
