#pragma once

// Windows opens a device, not a file, for some names, whatever folder they are in. Both the notes
// exchange (when it names files) and the update installer (when it unpacks members) must never
// write such a name.

#include <string_view>

namespace pagewell::text {

// Whether Windows takes the file name `name` (UTF-8, one path part) for a device: its part before
// the first full stop, trailing blanks ignored, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM or
// LPT followed by one digit 0-9 or a superscript one, two or three (U+00B9, U+00B2, U+00B3), in
// any letter case.
bool is_windows_device_name(std::string_view name);

}  // namespace pagewell::text
