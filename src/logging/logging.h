#pragma once

// Logging for every part of the program. setup_logging (start-up) gives every logger the program's
// line format and outputs; before that, and in tests that do not call it, records go to the
// standard error stream only. GUI-free: the store, the exchange and the service client log
// through this too. Every logger masks secrets in each record before writing it
// (secret_masking.h).
//
// The loggers and their outputs are never destroyed: C++ has no daemon threads, and a detached
// worker may still log while the process exits.

#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace pagewell::logging {

// The log file is rotated before it would reach this size, keeping this many older copies.
inline constexpr std::uintmax_t LOG_MAX_BYTES = 1048576;
inline constexpr int LOG_BACKUP_COUNT = 2;

// The logger of everything but the service client ("root").
std::shared_ptr<spdlog::logger> root();

// A logger of its own name writing to the same outputs as root (the service client's).
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Replaces the outputs of every logger, closing the earlier ones: the rotating log file at
// `log_path` (UTF-8, appended to) unless the operating system refuses to open it, in which case
// logging goes on without it and nothing is reported; with `console`, also the standard error
// stream. Every logger is set to level INFO. Also installs the last-resort report of an error that
// escapes to std::terminate. Call once, before other threads run.
void setup_logging(const std::filesystem::path& log_path, bool console);

// For a process that is about to end without its usual clean-up: flushes every logger's outputs and
// closes them. Records written afterwards, by any thread, go nowhere.
void shutdown_logging();

// The CRITICAL record of an error that escaped: "Uncaught exception" on the GUI thread,
// "Uncaught exception in thread " + name elsewhere; both carry the error's type and text.
void log_uncaught(const std::exception* error, const char* type_name);
void log_uncaught_in_thread(const std::string& thread_name, const std::exception* error, const char* type_name);

// The same for the error being handled, for use inside a catch block (any error, not only
// std::exception). They never throw.
void log_current_uncaught() noexcept;
void log_current_uncaught_in_thread(const std::string& thread_name) noexcept;

// The error's type (readable, not mangled) and text: "std::runtime_error: disk full".
std::string describe_error(std::exception_ptr error);

// The error's text alone ("Unknown error" for one that is no std::exception).
std::string error_message(std::exception_ptr error);

// Runs a thread's body under its name; an error that escapes it is logged, never rethrown.
template <class Body>
void run_thread_body(const std::string& thread_name, Body&& body) noexcept;

}  // namespace pagewell::logging

#include "logging/logging_impl.h"
