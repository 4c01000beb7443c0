// Claims on files being written, on Windows: an exclusive LockFileEx lock of one byte far past
// any data the file will hold. Windows locks are mandatory, but only for the locked range, so
// SQLite reads and writes the file freely; they belong to the handle, so a second claim conflicts
// even inside one process, and the system drops them when the holding process ends. The handle
// shares deletion, so the claimed file can be renamed and deleted.

#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <system_error>

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

// 2^62: beyond any file this program writes, and far from SQLite's lock bytes at 1 GiB.
constexpr DWORD claim_offset_high = 0x40000000;
constexpr DWORD claim_offset_low = 0;

[[noreturn]] void throw_file_error(const std::string& what, const fs::path& path, DWORD error) {
    throw fs::filesystem_error(what, path, std::error_code(static_cast<int>(error), std::system_category()));
}

HANDLE open_shared(const fs::path& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Locks without waiting; false when another claim holds the file.
bool lock_now(HANDLE file, const fs::path& path) {
    OVERLAPPED where{};
    where.Offset = claim_offset_low;
    where.OffsetHigh = claim_offset_high;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return false;
    throw_file_error("cannot lock the file", path, error);
}

}  // namespace

void FileClaim::release() {
    if (!held())
        return;
    // Closing the handle drops the lock.
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = invalid_handle;
}

FileClaim create_claimed_file(const fs::path& path) {
    const HANDLE file = open_shared(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE)
        throw_file_error("cannot create the file", path, ::GetLastError());
    // From here the claim owns the handle, and closes it when the lock fails.
    FileClaim claim(reinterpret_cast<std::intptr_t>(file));
    if (!lock_now(file, path))
        throw_file_error("cannot lock the new file", path, ERROR_LOCK_VIOLATION);
    return claim;
}

std::optional<FileClaim> try_claim_file(const fs::path& path) {
    const HANDLE file = open_shared(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        throw_file_error("cannot open the file", path, error);
    }
    FileClaim claim(reinterpret_cast<std::intptr_t>(file));
    if (!lock_now(file, path))
        return std::nullopt;
    return claim;
}

}  // namespace pagewell::platform
