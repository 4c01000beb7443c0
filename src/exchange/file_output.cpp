#include "exchange/file_output.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path) { throw file_error(what, path); }

}  // namespace

// The stream library keeps no error code of its own; errno holds the system's reason right after
// the failing call, and an I/O error stands in when it was not set.
fs::filesystem_error file_error(const char* what, const fs::path& path) {
    const int code = errno != 0 ? errno : EIO;
    return fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

void write_file_bytes(const fs::path& path, std::string_view bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot open the file for writing", path);
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) fail("cannot write the file", path);
    errno = 0;
    out.close();
    if (!out) fail("cannot close the file", path);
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
