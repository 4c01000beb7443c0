#pragma once

// Fixes the process's time zone to a POSIX rule for one test and restores the previous one.
// POSIX only: the Windows runtime does not read such rules.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#ifndef _WIN32

namespace pw_test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// Two hours ahead of UTC in summer, one in winter.
inline constexpr const char* CENTRAL_EUROPE = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace pw_test

#endif  // _WIN32
