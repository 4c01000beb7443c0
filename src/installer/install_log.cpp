/*
 * Formats log entries and appends them to a file. The plain and the caught-error forms both end in
 * InstallLog::write, which has format_entry build the text, converts it to the system's code page
 * and writes it in one piece. Errors while writing stay inside write, whereas a log that cannot be
 * opened throws from the constructor.
 */
#include "installer/install_log.h"

#include "logging/logging.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace pagewell::installer {

namespace fs = std::filesystem;

namespace {

std::string timestamp(const text::DateTime& t) {
    char text[32];
    // Milliseconds are cut, not rounded: 999999 microseconds print as 999, so the seconds never
    // need a carry.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d,%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.microsecond / 1000);
    return text;
}

// Every line break becomes CR LF, as the log's readers on Windows expect.
std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a line feed without a carriage return before it gets one, so text already in CR LF
        // is not doubled: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

InstallLog::InstallLog(const fs::path& path) {
    errno = 0;
    file_.open(path, std::ios::binary | std::ios::app);
    if (!file_)
        throw fs::filesystem_error("cannot open the log", path,
                                   std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

void InstallLog::info(std::string_view message) {
    write("INFO", message, {});
}

void InstallLog::error(std::string_view message) {
    write("ERROR", message, {});
}

// Unless the caller passes its own, where is the place of the call, as a default argument is
// evaluated there.
void InstallLog::error(std::string_view message, std::exception_ptr caught, std::source_location where) {
    write("ERROR", message, describe_caught(caught, where));
}

void InstallLog::write(std::string_view level, std::string_view message, std::string_view description) {
    try {
        const std::string entry = format_entry(level, message, platform::now_local(), description);
        const std::string bytes = platform::to_ansi_code_page(entry);
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed entry by entry, so that what was logged has left the process's buffer if
        // Tidemover is then ended by force.
        file_.flush();
    } catch (...) {
    }
    // A full disk must not end the install, and the next entry may still fit.
    file_.clear();
}

std::string format_entry(std::string_view level, std::string_view message, const text::DateTime& local_time,
                         std::string_view description) {
    std::string entry(level);
    entry += ": ";
    entry += message;
    entry += ". ";
    entry += timestamp(local_time);
    entry += '\n';
    if (!description.empty()) {
        entry += description;
        if (entry.back() != '\n')
            entry += '\n';
    }
    return with_crlf(entry);
}

std::string describe_caught(std::exception_ptr caught, const std::source_location& where) {
    const fs::path file = platform::path_from_utf8(where.file_name());
    return "  in " + std::string(where.function_name()) + " (" + platform::path_to_utf8(file.filename()) + ":" +
           std::to_string(where.line()) + ")\n" + logging::describe_error(caught);
}

}  // namespace pagewell::installer
