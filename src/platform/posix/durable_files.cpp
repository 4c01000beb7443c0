// Files forced to the disk on POSIX systems: fsync of the file, and of its folder after a rename.

#include "platform/platform.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

void sync_path(const fs::path& path, int flags, const char* what) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        throw_errno(what, path, error);
    }
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int sync_error = rc != 0 ? errno : 0;
    ::close(fd);
    if (sync_error != 0)
        throw_errno(what, path, sync_error);
}

}  // namespace

void flush_file_to_disk(const fs::path& path) {
    sync_path(path, O_RDONLY, "cannot flush the file to the disk");
}

void rename_durably(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        throw fs::filesystem_error("cannot rename the file", from, to, std::error_code(error, std::system_category()));
    }
    // The new name lives in the folder: without this a power cut can bring the old name back.
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    sync_path(folder, O_RDONLY | O_DIRECTORY, "cannot flush the folder to the disk");
}

}  // namespace pagewell::platform
