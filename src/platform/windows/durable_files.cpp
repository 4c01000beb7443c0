// Files forced to the disk on Windows: FlushFileBuffers for a file's contents. A folder cannot be
// flushed through a handle the way POSIX syncs one, so a rename that must last is made with
// MOVEFILE_WRITE_THROUGH, which returns only once the move is on the disk.

#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <system_error>

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_file_error(const std::string& what, const fs::path& path, DWORD error) {
    throw fs::filesystem_error(what, path, std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace

void flush_file_to_disk(const fs::path& path) {
    // FlushFileBuffers needs write access; other handles of the file may stay open.
    const win32::Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        throw_file_error("cannot open the file to flush it", path, ::GetLastError());
    if (!::FlushFileBuffers(file.get()))
        throw_file_error("cannot flush the file to the disk", path, ::GetLastError());
}

void rename_durably(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        throw fs::filesystem_error("cannot rename the file", from, to,
                                   std::error_code(static_cast<int>(error), std::system_category()));
    }
}

}  // namespace pagewell::platform
