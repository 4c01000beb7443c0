#pragma once

// Keeping secrets (service keys, tokens, passwords, proxy credentials) out of the log. Every record
// of every logger passes through mask_secrets before any output sees it, so no call site can forget
// it and text that a service echoes back is masked wherever it ends up in a message.
//
// Two kinds of masking work together:
// - by shape, without knowing the value: the values of form fields and of JSON or Python-literal
//   members named like a secret (at any depth, also inside quoted text), "Authorization" values,
//   "Bearer" tokens and the user information of URLs;
// - by value: the secrets registered while they are in use, in the forms a service may echo them
//   (as they are, form-encoded, percent-encoded, JSON-escaped).

#include <cstddef>
#include <string>
#include <string_view>

namespace pagewell::logging {

inline constexpr std::string_view SECRET_MASK = "***";

// Shorter values are not registered: masking them would blot out ordinary words.
inline constexpr std::size_t MIN_SECRET_LENGTH = 4;

// Form fields and answer members whose values are secrets ("password", "api_key", "product_key",
// "access_token", "refresh_token"), compared without regard to ASCII case.
bool is_secret_name(std::string_view name);

// Keeps one value masked in every log record for as long as the object lives. Several
// registrations of the same value are counted. An empty or too short value registers nothing.
class SecretRegistration {
public:
    SecretRegistration() = default;
    explicit SecretRegistration(std::string_view value);
    ~SecretRegistration();
    SecretRegistration(SecretRegistration&& other) noexcept;
    SecretRegistration& operator=(SecretRegistration&& other) noexcept;
    SecretRegistration(const SecretRegistration&) = delete;
    SecretRegistration& operator=(const SecretRegistration&) = delete;

private:
    void release() noexcept;
    std::string value_;
};

// The text as the log may show it: every registered secret and everything shaped like a secret
// replaced by SECRET_MASK. Linear in the text's length for the shapes.
std::string mask_secrets(std::string_view text);

// Only the user information of every URL in the text ("scheme://user:secret@host" becomes
// "scheme://***@host"), for error texts that name an address.
std::string mask_url_credentials(std::string_view text);

}  // namespace pagewell::logging
