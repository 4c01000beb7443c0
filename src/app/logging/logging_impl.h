/*
 * Runs a thread's body behind a catch for everything, since an exception leaving a noexcept
 * function would terminate the program.
 */
#pragma once

// Template part of logging.h.

#include "platform/platform.h"

#include <typeinfo>

namespace pagewell::logging {

template <class Body>
void run_thread_body(const std::string& thread_name, Body&& body) noexcept {
    try {
        platform::set_current_thread_name(thread_name);
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        // Through the reference, typeid gives the type actually thrown, not std::exception.
        log_uncaught_in_thread(thread_name, &e, typeid(e).name());
    } catch (...) {
        log_uncaught_in_thread(thread_name, nullptr, nullptr);
    }
}

}  // namespace pagewell::logging
