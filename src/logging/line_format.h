#pragma once

// The one line format of every log output:
//   2026-03-01 09:30:05,123 INFO root [MainThread]: Starting Pagewell 1.0.1 (main)
// Local time with truncated milliseconds, the level's full upper-case name, the logger's name, the
// name of the thread that logged, then the message (which may run on over further lines).

#include <spdlog/formatter.h>
#include <spdlog/common.h>

#include <memory>
#include <string_view>

namespace pagewell::logging {

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" (and "TRACE" below DEBUG).
std::string_view level_name(spdlog::level::level_enum level);

// The formatter of the line format; each record ends with a single "\n".
std::unique_ptr<spdlog::formatter> make_line_formatter();

}  // namespace pagewell::logging
