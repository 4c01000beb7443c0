#pragma once

#include <string>
#include <string_view>

namespace pagewell::text {

// The quoted literal that messages show a value as: single quotes, or double quotes when the text
// holds ' and no "; \\, \t, \n, \r escaped (and the chosen quote), other unprintable characters as
// \xNN, \uNNNN or \UNNNNNNNN; printable non-ASCII characters stay as they are.
std::string quoted_literal(std::string_view utf8);

}  // namespace pagewell::text
