// The message box on POSIX systems: the text goes to whoever registered for it.

#include "platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace pagewell::platform {

namespace {

std::mutex handler_mutex;
MessageBoxHandler registered_handler;

}  // namespace

void set_message_box_handler(MessageBoxHandler handler) {
    std::lock_guard lock(handler_mutex);
    registered_handler = std::move(handler);
}

void message_box(const std::string& text, const std::string& caption, unsigned style) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handler_mutex);
        handler = registered_handler;
    }
    if (handler) {
        handler(text, caption, style);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace pagewell::platform
