#pragma once

// A zip archive built in memory, handed out as bytes or written into a file of the caller's (libzip
// alone would write at close, through a temporary file and paths of its own). libzip reads the
// entries' data and compresses them only when the archive is finished.

#include "text/datetime.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace pagewell::exchange {

class ZipWriter {
public:
    // An archive in memory: finish() returns its bytes.
    ZipWriter();
    // An archive written into `file` (created, or emptied first) when it is finished, piece by
    // piece, without a second copy of it in memory: finish() returns nothing.
    explicit ZipWriter(const std::filesystem::path& file);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A directory entry `name` + "/": stored, no data, 1980-01-01 00:00:00, made on Unix with the
    // mode 0o40755 (and the MS-DOS directory flag).
    void add_directory(std::string_view name);

    // A deflated file entry (level 6) made on Unix with the mode 0o100644, dated `local_time`. The
    // zip format holds 1980 to 2107 only: earlier or later times take the nearest time it can hold.
    void add_file(std::string_view name, std::string data, const text::DateTime& local_time);
    // The same entry with its data read from `load` only while the archive is written, one entry
    // after another, so one entry's data is held at a time. An error that `load` throws ends
    // finish() with that error.
    void add_file(std::string_view name, std::function<std::string()> load, const text::DateTime& local_time);

    // Writes the archive (central directory in the order added) and, in memory, returns its bytes.
    // An archive without entries is the bare end record. The writer can take no more entries
    // afterwards.
    std::string finish();

private:
    void fail(const std::string& what);
    void add_file_entry(const std::string& name, ::zip_source* data, const text::DateTime& local_time);
    // Hands the finished archive's bytes to `take`, one piece after another.
    void read_archive(const std::function<void(std::string_view)>& take);

    std::optional<std::filesystem::path> file_;  // none for an archive in memory
    ::zip* archive_ = nullptr;
    ::zip_source* buffer_ = nullptr;  // the archive in memory
    std::deque<std::string> data_;  // libzip reads the entries' data only when the archive closes
    std::size_t entries_ = 0;
    // The first error of a deferred entry's data, which libzip reports only as a code.
    std::exception_ptr failure_;
};

}  // namespace pagewell::exchange
