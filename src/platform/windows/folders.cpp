// Where the program and its temporary files live, on Windows.

#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <string>

namespace pagewell::platform {

namespace fs = std::filesystem;

fs::path executable_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            win32::throw_last_error("cannot find the running executable");
        // A full buffer means the name was cut short.
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

fs::path user_temp_dir() {
    // The user's own temporary folder is already private to the user's account.
    for (;;) {
        const DWORD needed = ::GetTempPathW(0, nullptr);
        if (needed == 0)
            win32::throw_last_error("cannot find the temporary folder");
        std::wstring buffer(needed, L'\0');
        const DWORD length = ::GetTempPathW(needed, buffer.data());
        if (length == 0)
            win32::throw_last_error("cannot find the temporary folder");
        if (length < needed) {
            buffer.resize(length);
            fs::path folder(buffer);
            if (folder.has_relative_path() && !folder.has_filename())
                folder = folder.parent_path();  // the final backslash
            return folder;
        }
        // The setting changed between the two calls: ask again.
    }
}

}  // namespace pagewell::platform
