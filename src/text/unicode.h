#pragma once

// UTF-8 <-> code points. Lengths and positions of texts count code points everywhere in the
// program, so work in std::u32string wherever they matter.

#include <string>
#include <string_view>

namespace pagewell::text {

// Decodes UTF-8; every ill-formed sequence becomes U+FFFD (one per maximal subpart).
std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

// Number of code points of a UTF-8 text.
std::size_t length(std::string_view utf8);

}  // namespace pagewell::text
