// Removing a folder tree on POSIX systems, going on past failures and never following a link.

#include "platform/platform.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagewell::platform {

namespace {

// One folder being emptied: its open stream and its name in the folder above.
struct OpenFolder {
    DIR* stream;
    std::string name;
};

// Opens `name` inside `parent_fd` as a folder, refusing a link in its place.
DIR* open_folder(int parent_fd, const char* name) {
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* stream = ::fdopendir(fd);
    if (!stream)
        ::close(fd);
    return stream;
}

}  // namespace

bool remove_tree(const std::filesystem::path& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;

    // Every step below goes through descriptors, relative to the folder already opened without
    // following links, so nothing swapped in by a name can redirect it.
    DIR* top = open_folder(AT_FDCWD, path.c_str());
    if (!top)
        return false;
    std::vector<OpenFolder> stack{{top, {}}};
    while (!stack.empty()) {
        DIR* stream = stack.back().stream;
        const int fd = ::dirfd(stream);
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat entry_info{};
            if (::fstatat(fd, name.c_str(), &entry_info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(entry_info.st_mode)) {
                if (DIR* child = open_folder(fd, name.c_str()))
                    stack.push_back({child, name});
            } else {
                ::unlinkat(fd, name.c_str(), 0);
            }
            continue;
        }
        // The folder is read through (or cannot be read further): remove it from its parent.
        const std::string name = stack.back().name;
        ::closedir(stream);
        stack.pop_back();
        if (!stack.empty())
            ::unlinkat(::dirfd(stack.back().stream), name.c_str(), AT_REMOVEDIR);
    }
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace pagewell::platform
