#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::text {

// Splits at \n, \r, \r\n (one break), \v, \f, U+001C-001E, U+0085, U+2028, U+2029; line ends are
// not kept and a final break leaves no empty last piece.
std::vector<std::string> splitlines(std::string_view utf8);

// The same breaks each made one blank (\r\n one blank too), so the text stays on one line and
// reads back as it was split.
std::string line_breaks_to_blanks(std::string_view utf8);

}  // namespace pagewell::text
