// The local time zone's rules, on Windows: the zone set in the system, with the rules of each year
// (the C runtime's local time would read a TZ variable instead and stops at 1970).

#include "platform/system.h"
#include "platform/windows/win32.h"

#include <stdexcept>
#include <string>

namespace pagewell::platform::detail {

namespace {

constexpr std::int64_t seconds_1601_to_1970 = 11644473600LL;

[[noreturn]] void cannot_convert(std::int64_t utc_seconds) {
    throw std::runtime_error("cannot convert " + std::to_string(utc_seconds) + " to local time (error " +
                             std::to_string(::GetLastError()) + ")");
}

}  // namespace

text::DateTime local_fields_at(std::int64_t utc_seconds) {
    if (utc_seconds < -seconds_1601_to_1970)
        cannot_convert(utc_seconds);
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = static_cast<ULONGLONG>(utc_seconds + seconds_1601_to_1970) * 10000000ULL;
    FILETIME ft{};
    ft.dwLowDateTime = ticks.LowPart;
    ft.dwHighDateTime = ticks.HighPart;

    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&ft, &utc))
        cannot_convert(utc_seconds);
    // The zone's rules of that year where the system keeps them per year, else its current ones.
    TIME_ZONE_INFORMATION zone{};
    const TIME_ZONE_INFORMATION* rules = ::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) ? &zone : nullptr;
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(rules, &utc, &local))
        cannot_convert(utc_seconds);

    text::DateTime dt;
    dt.year = local.wYear;
    dt.month = local.wMonth;
    dt.day = local.wDay;
    dt.hour = local.wHour;
    dt.minute = local.wMinute;
    dt.second = local.wSecond;
    return dt;
}

}  // namespace pagewell::platform::detail
