#pragma once

// Date-times without a zone, as the database stores them and as the program prints them.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace pagewell::text {

struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;

    auto operator<=>(const DateTime&) const = default;
};

// Reads "%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d" (in that order); nothing for
// text of any other form, which callers keep as it is.
std::optional<DateTime> parse_stored_datetime(std::string_view text);

// "%Y-%m-%d %H:%M:%S", with "." and six digits only when there is a fraction.
std::string format_stored_datetime(const DateTime& dt);

// strftime-like formatting with %Y %m %d %H %M %S %f (six digits) and %%.
std::string format_datetime(const DateTime& dt, std::string_view pattern);

}  // namespace pagewell::text
