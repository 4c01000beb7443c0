#pragma once

// Keeping secrets (service keys, tokens, passwords, proxy credentials) out of the log.

#include "service/json_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::service {

inline constexpr std::string_view SECRET_MASK = "***";

// Answer members and form fields whose values are secrets.
bool is_secret_name(std::string_view name);

// Replaces the value of every secret member, at any depth, by the mask.
void mask_secret_members(Json& value);

// An answer body as the debug log shows it: UTF-8 (ill-formed sequences replaced), with the values
// of secret members masked, whether or not the body is JSON.
std::string body_for_log(std::string_view body);

// The text with every occurrence of the given secrets (those of 4 characters or more) and the user
// information of every URL masked.
std::string redact(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace pagewell::service
