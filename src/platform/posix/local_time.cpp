// The local time zone's rules, on POSIX systems (TZ honoured through the C library).

#include "platform/system.h"

#include <ctime>
#include <stdexcept>
#include <string>

namespace pagewell::platform::detail {

text::DateTime local_fields_at(std::int64_t utc_seconds) {
    const time_t t = static_cast<time_t>(utc_seconds);
    std::tm fields{};
    if (::localtime_r(&t, &fields) == nullptr)
        throw std::runtime_error("cannot convert " + std::to_string(utc_seconds) + " to local time");
    text::DateTime dt;
    dt.year = fields.tm_year + 1900;
    dt.month = fields.tm_mon + 1;
    dt.day = fields.tm_mday;
    dt.hour = fields.tm_hour;
    dt.minute = fields.tm_min;
    // A leap second reading (60) is not a valid date-time here.
    dt.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
    return dt;
}

}  // namespace pagewell::platform::detail
