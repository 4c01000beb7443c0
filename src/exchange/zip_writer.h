#pragma once

// A zip archive built in memory and handed out as bytes, so the caller decides where and how the
// file is written (libzip alone would write at close, through paths of its own).

#include "text/datetime.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace pagewell::exchange {

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A directory entry `name` + "/": stored, no data, 1980-01-01 00:00:00, made on Unix with the
    // mode 0o40755 (and the MS-DOS directory flag).
    void add_directory(std::string_view name);

    // A deflated file entry (level 6) made on Unix with the mode 0o100644, dated `local_time`. The
    // zip format holds 1980 to 2107 only: earlier or later times take the nearest time it can hold.
    void add_file(std::string_view name, std::string data, const text::DateTime& local_time);

    // Closes the archive and returns its bytes (central directory in the order added). An archive
    // without entries is the bare end record. The writer can take no more entries afterwards.
    std::string finish();

private:
    void fail(const std::string& what);

    ::zip* archive_ = nullptr;
    ::zip_source* buffer_ = nullptr;
    std::deque<std::string> data_;  // libzip reads the entries' data only when the archive closes
    std::size_t entries_ = 0;
};

}  // namespace pagewell::exchange
