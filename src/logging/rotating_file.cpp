/*
 * Appends records to a log file and rotates it by size. Each write converts the line ends, reopens
 * the file if it was left closed, rotates when the new text would bring it to the limit, and
 * flushes. Failures to open or write are thrown as std::system_error.
 */
#include "logging/rotating_file.h"

#include "platform/platform.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace pagewell::logging {

namespace fs = std::filesystem;

std::string_view text_line_end() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

namespace {

std::system_error os_error(const std::string& what) {
    // A failed stream call may leave errno at zero, which would read as success, so EIO stands in.
    // The callers reset errno first to keep an older value out.
    int code = errno != 0 ? errno : EIO;
    return std::system_error(code, std::generic_category(), what);
}

std::string with_platform_line_ends(std::string_view record) {
    std::string text;
    text.reserve(record.size() + 8);
    for (char c : record) {
        if (c == '\n')
            text += text_line_end();
        else
            text += c;
    }
    return text;
}

fs::path numbered(const fs::path& path, int n) {
    fs::path copy = path;
    copy += ".";
    copy += std::to_string(n);
    return copy;
}

}  // namespace

RotatingLogFile::RotatingLogFile(fs::path path, std::uintmax_t max_bytes, int backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count) {
    open();
}

void RotatingLogFile::open() {
    errno = 0;
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_.is_open())
        throw os_error("cannot open the log file " + platform::path_to_utf8(path_));
    // Append mode writes at the end; seeking there makes tellp() give the file's size from the start.
    out_.seekp(0, std::ios::end);
}

void RotatingLogFile::rotate() {
    out_.close();
    std::error_code ignored;
    // Counts down so that no copy is overwritten before it has moved: with a count of 2, ".1"
    // replaces ".2", and then the live file becomes ".1".
    for (int i = backup_count_ - 1; i > 0; --i) {
        fs::path source = numbered(path_, i);
        if (fs::exists(source, ignored)) {
            fs::remove(numbered(path_, i + 1), ignored);
            fs::rename(source, numbered(path_, i + 1), ignored);
        }
    }
    fs::path newest = numbered(path_, 1);
    fs::remove(newest, ignored);
    // When the file cannot be renamed (another process holds it on Windows), records go on being
    // appended to it rather than being lost.
    fs::rename(path_, newest, ignored);
    open();
}

void RotatingLogFile::write(std::string_view record) {
    std::string text = with_platform_line_ends(record);
    if (!out_.is_open())
        open();
    if (max_bytes_ > 0) {
        auto position = out_.tellp();
        // With a limit of 100, a file of 90 bytes rotates for a text of 10. An empty file does
        // not, so an oversized record is still written whole.
        if (position > 0 && static_cast<std::uintmax_t>(position) + text.size() >= max_bytes_)
            rotate();
    }
    errno = 0;
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    if (!out_) {
        // A stream in a failed state refuses further output, so clearing it lets the next record
        // try again.
        out_.clear();
        throw os_error("cannot write the log file " + platform::path_to_utf8(path_));
    }
}

}  // namespace pagewell::logging
