#pragma once

#include <string>
#include <string_view>

namespace pagewell::text {

// Percent-decoding of a file name: "%" and two hexadecimal digits (either case) stand for one
// byte; each run of ASCII characters, with its escapes turned into bytes, is decoded as UTF-8 on
// its own, ill-formed bytes becoming U+FFFD (one per maximal subpart); a "%" without two hex
// digits after it stays; characters above U+007F pass through and end a run.
std::string percent_decode(std::string_view utf8);

// Percent-encoding of a form field or an address part: ASCII letters, digits and "_.-~" stay, a
// blank becomes "+" when `blank_as_plus` (else "%20"), every other byte "%XX" in upper case.
std::string percent_encode(std::string_view bytes, bool blank_as_plus);

}  // namespace pagewell::text
