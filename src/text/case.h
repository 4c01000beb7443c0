#pragma once

// Full Unicode case mappings (lengths may change: "İ" lowers to two code points), independent of
// the process locale.

#include <string>
#include <string_view>

namespace pagewell::text {

std::string lower(std::string_view utf8);
std::u32string lower(std::u32string_view text);
std::string casefold(std::string_view utf8);

// SQLite's own lower(): only the ASCII letters A-Z fold.
std::string ascii_lower(std::string_view text);

}  // namespace pagewell::text
