#pragma once

#include <string>
#include <string_view>

namespace pagewell::text {

// Percent-decoding of a file name: "%" and two hexadecimal digits (either case) stand for one
// byte; each run of ASCII characters, with its escapes turned into bytes, is decoded as UTF-8 on
// its own, ill-formed bytes becoming U+FFFD (one per maximal subpart); a "%" without two hex
// digits after it stays; characters above U+007F pass through and end a run.
std::string percent_decode(std::string_view utf8);

}  // namespace pagewell::text
