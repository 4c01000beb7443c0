#pragma once

// Logging for every part of the program. setup_logging (start-up) makes the "root" logger with the
// program's line format and sinks; before that, and in tests, records go to the console only.
// GUI-free: the store, the exchange and the service client log through this too.

#include <spdlog/spdlog.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace pagewell::logging {

// The logger of everything but the service client ("root").
std::shared_ptr<spdlog::logger> root();

// A logger of its own name writing to the same sinks as root (the service client's).
std::shared_ptr<spdlog::logger> get(const std::string& name);

// The CRITICAL record of an error that escaped: "Uncaught exception" on the GUI thread,
// "Uncaught exception in thread " + name elsewhere; both carry the error's type and text.
void log_uncaught(const std::exception* error, const char* type_name);
void log_uncaught_in_thread(const std::string& thread_name, const std::exception* error, const char* type_name);

// Runs a thread's body under its name; an error that escapes it is logged, never rethrown.
template <class Body>
void run_thread_body(const std::string& thread_name, Body&& body) noexcept;

}  // namespace pagewell::logging

#include "app/logging/logging_impl.h"
