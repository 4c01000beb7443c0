#pragma once

// The program's white space: U+0009-000D, U+001C-001F, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000. Not std::isspace, not ICU's notion.

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::text {

bool is_space(char32_t c);

// White space removed from both ends / the start / the end.
std::string strip(std::string_view utf8);
std::string lstrip(std::string_view utf8);
std::string rstrip(std::string_view utf8);
std::u32string strip(std::u32string_view text);

// The non-empty runs between white space.
std::vector<std::string> split_whitespace(std::string_view utf8);

// Runs of white space become one blank, and the ends are trimmed (" ".join(s.split())).
std::string collapse_whitespace(std::string_view utf8);
std::u32string collapse_whitespace(std::u32string_view text);

}  // namespace pagewell::text
