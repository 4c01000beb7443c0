// Claims on files being written, on POSIX systems: flock() on a descriptor of the file. flock
// locks belong to the open file description, so a second claim conflicts even inside one process,
// and they are independent of the fcntl() byte-range locks that SQLite takes on the same file.

#include "platform/platform.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

int open_retrying(const fs::path& path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Locks without waiting; false when another claim holds the file.
bool lock_now(int fd, const fs::path& path) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return true;
    const int error = errno;
    if (error == EWOULDBLOCK)
        return false;
    throw_errno("cannot lock the file", path, error);
}

}  // namespace

void FileClaim::release() {
    if (!held())
        return;
    // Closing the descriptor drops the lock.
    ::close(static_cast<int>(handle_));
    handle_ = invalid_handle;
}

FileClaim create_claimed_file(const fs::path& path) {
    const int fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        const int error = errno;
        throw_errno("cannot create the file", path, error);
    }
    // From here the claim owns the descriptor, and closes it when the lock fails.
    FileClaim claim(fd);
    if (!lock_now(fd, path))
        throw_errno("cannot lock the new file", path, EWOULDBLOCK);
    return claim;
}

std::optional<FileClaim> try_claim_file(const fs::path& path) {
    const int fd = open_retrying(path, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        throw_errno("cannot open the file", path, error);
    }
    FileClaim claim(fd);
    if (!lock_now(fd, path))
        return std::nullopt;
    return claim;
}

}  // namespace pagewell::platform
