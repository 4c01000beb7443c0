#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace pagewell::text {

// JSON text that is pure ASCII: ", " and ": " separators, every character outside space..tilde
// escaped (\" \\ \b \f \n \r \t, otherwise lower-case \u00XX, surrogate pairs above U+FFFF).
// Object members keep their insertion order.
std::string to_ascii_json(const nlohmann::ordered_json& value);

}  // namespace pagewell::text
