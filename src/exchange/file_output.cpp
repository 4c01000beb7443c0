#include "exchange/file_output.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

// The stream library keeps no error code of its own; errno holds the system's reason right after
// the failing call, and an I/O error stands in when it was not set.
[[noreturn]] void fail(const char* what, const fs::path& path) {
    const int code = errno != 0 ? errno : EIO;
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

}  // namespace

FileWriter::FileWriter(const fs::path& path) : path_(path) {
    errno = 0;
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) fail("cannot open the file for writing", path_);
}

void FileWriter::write(std::string_view bytes) {
    errno = 0;
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) fail("cannot write the file", path_);
}

void FileWriter::close() {
    errno = 0;
    out_.flush();
    if (!out_) fail("cannot write the file", path_);
    errno = 0;
    out_.close();
    if (!out_) fail("cannot close the file", path_);
}

void write_file_bytes(const fs::path& path, std::string_view bytes) {
    FileWriter file(path);
    file.write(bytes);
    file.close();
}

void create_new_folder(const fs::path& path) {
    if (!fs::create_directory(path))
        throw fs::filesystem_error("cannot create the folder", path, std::make_error_code(std::errc::file_exists));
}

bool path_taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace pagewell::exchange
