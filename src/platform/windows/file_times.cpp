// File times with fractions of a second, on Windows (100-nanosecond ticks since 1601).

#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <limits>
#include <system_error>

namespace pagewell::platform {

namespace chr = std::chrono;
namespace fs = std::filesystem;

namespace {

// 1601-01-01 to 1970-01-01 in 100-nanosecond ticks.
constexpr std::int64_t ticks_to_1970 = 116444736000000000LL;

// The error code comes in as a parameter, so a range check can report ERROR_INVALID_PARAMETER
// although no system call has failed.
[[noreturn]] void throw_file_error(const std::string& what, const fs::path& path, DWORD error) {
    throw fs::filesystem_error(what, path, std::error_code(static_cast<int>(error), std::system_category()));
}

// Turns microseconds since 1970 into ticks since 1601. 0 becomes 116444736000000000, and 1 becomes
// 116444736000000010.
FILETIME to_filetime(FileTime t, const fs::path& path) {
    const std::int64_t us = t.time_since_epoch().count();
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10;
    // Both bounds are checked before the arithmetic: a lower value would give negative ticks,
    // which turn into a huge unsigned number, and a higher one would overflow the signed 64-bit
    // product or sum.
    if (us < -ticks_to_1970 / 10 || us > (limit - ticks_to_1970 / 10))
        throw_file_error("file time out of the system's range", path, ERROR_INVALID_PARAMETER);
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = static_cast<ULONGLONG>(us * 10 + ticks_to_1970);
    FILETIME ft{};
    ft.dwLowDateTime = ticks.LowPart;
    ft.dwHighDateTime = ticks.HighPart;
    return ft;
}

// Reverses to_filetime, except that the last tick digit is lost. Five ticks before 1970 give -5,
// which floor turns into -1 microsecond; plain integer division would give 0, a later time than
// the file has.
FileTime from_filetime(const FILETIME& ft) {
    ULARGE_INTEGER ticks{};
    ticks.LowPart = ft.dwLowDateTime;
    ticks.HighPart = ft.dwHighDateTime;
    const auto since_1970 = static_cast<std::int64_t>(ticks.QuadPart) - ticks_to_1970;
    // Ticks below a microsecond are dropped, rounding towards the past.
    return FileTime{chr::floor<chr::microseconds>(chr::duration<std::int64_t, std::ratio<1, 10000000>>{since_1970})};
}

// Callers ask for attribute access only, and all sharing modes are granted, so the call tolerates
// other handles that read, write or delete the file.
win32::Handle open_for(const fs::path& path, DWORD access) {
    // Backup semantics let the same call open a folder.
    win32::Handle handle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid())
        throw_file_error("cannot open the file for its times", path, ::GetLastError());
    return handle;
}

}  // namespace

void set_file_times(const fs::path& path, FileTime access, FileTime modification) {
    // Both times are converted before the file is opened, so a time out of range throws with the
    // file untouched.
    const FILETIME access_ft = to_filetime(access, path);
    const FILETIME modification_ft = to_filetime(modification, path);
    const win32::Handle file = open_for(path, FILE_WRITE_ATTRIBUTES);
    // The null pointer stands for the creation time, which stays as it is.
    if (!::SetFileTime(file.get(), nullptr, &access_ft, &modification_ft))
        throw_file_error("cannot set the file times", path, ::GetLastError());
}

FileTime file_modification_time(const fs::path& path) {
    const win32::Handle file = open_for(path, FILE_READ_ATTRIBUTES);
    FILETIME modification{};
    if (!::GetFileTime(file.get(), nullptr, nullptr, &modification))
        throw_file_error("cannot read the file's modification time", path, ::GetLastError());
    return from_filetime(modification);
}

}  // namespace pagewell::platform
