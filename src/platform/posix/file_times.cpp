// File times with fractions of a second, on POSIX systems.

#include "platform/platform.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace pagewell::platform {

namespace chr = std::chrono;

namespace {

// Sets a file's access and modification times, and reads the modification time back. FileTime
// values are converted to and from the system's pair of seconds and nanoseconds. Both public
// functions act on the target of a symbolic link, and throw a filesystem_error carrying errno on
// failure.
timespec to_timespec(FileTime t) {
    // Rounding down, not toward zero, keeps tv_nsec within the 0 to 999999999 that utimensat
    // accepts, also before 1970: -0.25 s becomes tv_sec -1 and tv_nsec 750000000.
    const auto seconds = chr::floor<chr::seconds>(t);
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(seconds.time_since_epoch().count());
    spec.tv_nsec = static_cast<long>(chr::nanoseconds(t - seconds).count());
    return spec;
}

}  // namespace

void set_file_times(const std::filesystem::path& path, FileTime access, FileTime modification) {
    const timespec times[2] = {to_timespec(access), to_timespec(modification)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::filesystem::filesystem_error("cannot set the file times", path,
                                                std::error_code(errno, std::system_category()));
}

FileTime file_modification_time(const std::filesystem::path& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        throw std::filesystem::filesystem_error("cannot read the file's modification time", path,
                                                std::error_code(errno, std::system_category()));
    // Nanoseconds below a microsecond are dropped, as the rest of the program keeps microseconds.
    return FileTime{chr::seconds{info.st_mtim.tv_sec}} +
           chr::floor<chr::microseconds>(chr::nanoseconds{info.st_mtim.tv_nsec});
}

}  // namespace pagewell::platform
