#pragma once

// Tidemover's log: every run appends to it, and it is never rotated. An entry is
//   "INFO: Extraction complete: C:\Pagewell\tmp. 2026-03-01 09:30:05,123"
// (the level, the message, a full stop and the local time with milliseconds), lines ending in
// CR LF, the text in the system's ANSI code page. Below an entry that reports a caught error
// follows that error's description: where it was caught, then its kind and message.

#include "text/datetime.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <source_location>
#include <string>
#include <string_view>

namespace pagewell::installer {

class InstallLog {
public:
    // Opens the file for appending, creating it when missing. Throws
    // std::filesystem::filesystem_error when it cannot be opened.
    explicit InstallLog(const std::filesystem::path& path);

    // A failure to write an entry is ignored: the install goes on without it.
    void info(std::string_view message);
    void error(std::string_view message);
    // The entry followed by the description of `caught`.
    void error(std::string_view message, std::exception_ptr caught,
               std::source_location where = std::source_location::current());

private:
    void write(std::string_view level, std::string_view message, std::string_view description);

    std::ofstream file_;
};

// One entry as it is written, before the code page: "LEVEL: message. time", the description (if
// any) on the lines below, every line ending in CR LF.
std::string format_entry(std::string_view level, std::string_view message, const text::DateTime& local_time,
                         std::string_view description);

// "  in <function> (<file>:<line>)" and "<kind>: <message>" on two lines.
std::string describe_caught(std::exception_ptr caught, const std::source_location& where);

}  // namespace pagewell::installer
