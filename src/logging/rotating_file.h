#pragma once

// The log file: appended to, and rotated by size into copies with ".1" (newer) and ".2" (older)
// appended to its name.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace pagewell::logging {

class RotatingLogFile {
public:
    // Opens `path` for appending. Throws std::system_error when the operating system refuses
    // (folder not writable, a folder in the file's place, invalid path).
    RotatingLogFile(std::filesystem::path path, std::uintmax_t max_bytes, int backup_count);

    // Writes one formatted record, "\n" ends its lines; they are written as the platform's text
    // line end. Before a record that would bring a non-empty file to `max_bytes` or beyond, the
    // file is rotated; an empty file never is, so an oversized record is still written whole.
    // Throws std::system_error when the write fails.
    void write(std::string_view record);

    const std::filesystem::path& path() const { return path_; }

private:
    void open();
    void rotate();

    std::filesystem::path path_;
    std::uintmax_t max_bytes_;
    int backup_count_;
    std::ofstream out_;
};

// The platform's text line end: "\r\n" on Windows, "\n" elsewhere.
std::string_view text_line_end();

}  // namespace pagewell::logging
