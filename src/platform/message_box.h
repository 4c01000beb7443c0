#pragma once

// The message box of a program without a window of its own. Part of the portable layer
// (platform.h includes it).

#include <functional>
#include <string>

namespace pagewell::platform {

// On Windows a MessageBoxW with no owner window and the given style, which returns when the user
// closes it. Elsewhere there is no desktop to rely on: the text goes to the registered handler
// (without one, to the standard error stream) and the call returns at once.
void message_box(const std::string& text, const std::string& caption, unsigned style);

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& caption, unsigned style)>;
// An empty function removes the handler.
void set_message_box_handler(MessageBoxHandler handler);

}  // namespace pagewell::platform
