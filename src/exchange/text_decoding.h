#pragma once

// Turning an imported file's bytes into a note's text.

#include <string>
#include <string_view>

namespace pagewell::exchange {

// UTF-8 (strict; one leading byte-order mark dropped), else UTF-16 when the bytes begin with its
// byte-order mark (FF FE little-endian, FE FF big-endian; units that do not decode become U+FFFD),
// else Windows-1252 (its five undefined bytes become U+FFFD). Then "\r\n" and lone "\r" become
// "\n". Never fails; the result is always valid UTF-8.
std::string _decode_note_file(std::string_view data);

// Whether the bytes are well-formed UTF-8: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF, no truncated sequence.
bool is_strict_utf8(std::string_view data);

}  // namespace pagewell::exchange
