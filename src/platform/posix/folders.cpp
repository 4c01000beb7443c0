// Where the program and its temporary files live, on POSIX systems.

#include "platform/platform.h"
#include "platform/posix/descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

fs::path system_temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    return (tmpdir && *tmpdir) ? fs::path(tmpdir) : fs::path("/tmp");
}

}  // namespace

fs::path executable_dir() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw_errno("cannot find the running executable", "/proc/self/exe");
        if (static_cast<std::size_t>(length) < buffer.size())
            return fs::path(std::string(buffer.data(), static_cast<std::size_t>(length))).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

fs::path user_temp_dir() {
    // A fixed name in a shared, world-writable folder: another user may have made it first, as a
    // folder of theirs or as a link to somewhere else. Only a real folder of ours is accepted.
    const uid_t uid = ::geteuid();
    const fs::path folder = system_temp_dir() / ("pagewell-" + std::to_string(uid));

    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw_errno("cannot create the private temporary folder", folder);

    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0)
        throw_errno("cannot inspect the private temporary folder", folder);
    if (S_ISLNK(info.st_mode))
        throw std::runtime_error("The private temporary folder " + folder.string() +
                                 " is a symbolic link; refusing to use it.");
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error("The private temporary folder " + folder.string() +
                                 " is not a folder; refusing to use it.");

    // Checked again through a descriptor that cannot follow a link, so the folder cannot be
    // swapped between the look and the mode change.
    const posix::FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            throw std::runtime_error("The private temporary folder " + folder.string() +
                                     " is not a plain folder; refusing to use it.");
        throw_errno("cannot open the private temporary folder", folder);
    }
    if (::fstat(fd.get(), &info) != 0)
        throw_errno("cannot inspect the private temporary folder", folder);
    if (info.st_uid != uid)
        throw std::runtime_error("The private temporary folder " + folder.string() + " belongs to user " +
                                 std::to_string(info.st_uid) + ", not to user " + std::to_string(uid) +
                                 "; refusing to use it.");
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        throw_errno("cannot make the private temporary folder private", folder);
    return folder;
}

}  // namespace pagewell::platform
