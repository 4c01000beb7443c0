#pragma once

// Fixes the process's time zone to a POSIX rule for one test and restores the previous one.
// On Windows the rule reaches only the C runtime, which the program's local-time rules do not use;
// under wine the Windows build's test programs that use CENTRAL_EUROPE start with that rule in
// their environment instead (tests/CMakeLists.txt).

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pw_test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        set(rule);
    }
    ~ScopedTimeZone() { set(old_ ? old_->c_str() : nullptr); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // nullptr removes the variable.
    static void set(const char* rule) {
#ifdef _WIN32
        ::_putenv_s("TZ", rule ? rule : "");
        ::_tzset();
#else
        if (rule)
            ::setenv("TZ", rule, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
#endif
    }

    std::optional<std::string> old_;
};

// Two hours ahead of UTC in summer, one in winter.
inline constexpr const char* CENTRAL_EUROPE = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace pw_test

