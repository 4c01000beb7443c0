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

// Keeps the password of each proxy URL masked in the log, as written and percent-decoded, for as
// long as the registrations live.
void register_proxy_passwords(const StringMap& proxies, std::vector<logging::SecretRegistration>& out);

}  // namespace pagewell::service
