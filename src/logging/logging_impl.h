/*
 * Names the current thread, then runs its body, and turns an exception from either step into a log
 * record.
 */
#pragma once

// Template part of logging.h.

#include "platform/platform.h"

namespace pagewell::logging {

template <class Body>
void run_thread_body(const std::string& thread_name, Body&& body) noexcept {
    try {
        platform::set_current_thread_name(thread_name);
        std::forward<Body>(body)();
    } catch (...) {
        log_current_uncaught_in_thread(thread_name);
    }
}

}  // namespace pagewell::logging
