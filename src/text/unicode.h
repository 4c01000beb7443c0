#pragma once

// UTF-8 <-> code points. Lengths and positions of texts count code points everywhere in the
// program, so work in std::u32string wherever they matter.

#include <string>
#include <string_view>

namespace pagewell::text {

// Decodes UTF-8; every ill-formed sequence becomes U+FFFD (one per maximal subpart).
std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// Number of code points of a UTF-8 text.
std::size_t length(std::string_view utf8);

}  // namespace pagewell::text
