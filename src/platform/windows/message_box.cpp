// The message box on Windows.

#include "platform/message_box.h"
#include "platform/windows/win32.h"

namespace pagewell::platform {

void set_message_box_handler(MessageBoxHandler /*handler*/) {
    // Windows always shows the box itself.
}

void message_box(const std::string& text, const std::string& caption, unsigned style) {
    ::MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(caption).c_str(), style);
}

}  // namespace pagewell::platform
