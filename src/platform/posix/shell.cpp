// Desktop services that POSIX systems lack or that only the toolkit offers there.

#include "platform/platform.h"
#include "platform/system.h"

namespace pagewell::platform {

void set_app_user_model_id(const std::string& /*id*/) {
    // Only the Windows shell groups windows by this id.
}

void keep_clipboard_contents() {
    // The toolkit owns the clipboard here and serves it for as long as the program runs.
}

namespace detail {

void system_beep(int /*frequency_hz*/, int /*duration_ms*/) {
    // No tone generator to reach without the toolkit; the GUI registers its bell as the beeper.
}

bool system_empty_clipboard() {
    // The clipboard belongs to the toolkit here; without its emptier there is nothing to empty.
    return false;
}

}  // namespace detail

}  // namespace pagewell::platform
