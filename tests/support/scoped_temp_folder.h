#pragma once

// Points the system's temporary folder (TMPDIR on POSIX, TMP on Windows) at a test folder for this
// process and the programs it starts, and back when it goes.

#include "platform/platform.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pw_test {

class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::filesystem::path& folder) {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(pagewell::platform::path_to_utf8(folder).c_str());
    }
    ~ScopedTempFolder() { set(old_ ? old_->c_str() : nullptr); }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
#ifdef _WIN32
    static constexpr const char* name = "TMP";
    static void set(const char* value) {
        if (!value) {
            ::SetEnvironmentVariableW(L"TMP", nullptr);
            return;
        }
        const std::wstring wide = pagewell::platform::path_from_utf8(value).wstring();
        ::SetEnvironmentVariableW(L"TMP", wide.c_str());
    }
#else
    static constexpr const char* name = "TMPDIR";
    static void set(const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
#endif
    std::optional<std::string> old_;
};

}  // namespace pw_test
