#pragma once

// What common.cpp needs from the operating system; posix/ and windows/ each define these.

#include <cstdint>

#include "text/datetime.h"

namespace pagewell::platform::detail {

// The operating system's own beep, used when no beeper is registered.
void system_beep(int frequency_hz, int duration_ms);

// Empties the clipboard without the toolkit; false where the system offers no way to.
bool system_empty_clipboard();

// The wall-clock reading of the local time zone at `utc_seconds` after 1970-01-01 00:00 UTC, in
// whole seconds (microsecond stays 0). Throws std::runtime_error when the system cannot convert it.
text::DateTime local_fields_at(std::int64_t utc_seconds);

}  // namespace pagewell::platform::detail
