/*
 * Tests the conversions between DateTime, a time split into calendar fields, and FileTime, a time
 * point in microseconds, and between UTC and local time. Fixed pairs are checked in both
 * directions, impossible field values must throw, and the current time is compared with the system
 * clock.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace chr = std::chrono;
namespace platform = pagewell::platform;
using pagewell::text::DateTime;
using platform::FileTime;

TEST(DateTimeTest, FileTimeAndDateTimeConvertBothWays) {
    struct Case {
        DateTime utc;
        std::int64_t microseconds;
    };
    // Times before 1970 need rounding down, not towards zero: -1'500'000 is second -2 plus 500000
    // microseconds, hence 23:59:58.5. The other rows cover the end of a leap day and the day after
    // 28 February in 1900, which was no leap year.
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0, 0}, 0},
        {{2024, 3, 1, 8, 50, 5, 123456}, 1'709'283'005'123'456},
        {{2024, 2, 29, 23, 59, 59, 999999}, 1'709'251'199'999'999},
        {{1969, 12, 31, 23, 59, 58, 500000}, -1'500'000},
        {{1900, 3, 1, 0, 0, 0, 1}, -2'203'891'200'000'000 + 1},
        {{2100, 1, 1, 0, 0, 0, 0}, 4'102'444'800'000'000},
    };
    for (const Case& c : cases) {
        const FileTime t{chr::microseconds{c.microseconds}};
        EXPECT_EQ(platform::to_file_time(c.utc), t) << c.microseconds;
        EXPECT_EQ(platform::from_file_time(t), c.utc) << c.microseconds;
    }
}

TEST(DateTimeTest, InvalidDateTimesAreRefused) {
    // Each entry breaks a single field. Values just past the end, such as hour 24 or second 60,
    // must be refused and not carried into the next unit.
    const DateTime invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},
        {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000000}, {2024, 1, 1, 0, 0, 0, -1},
    };
    for (const DateTime& dt : invalid) {
        EXPECT_THROW(platform::to_file_time(dt), std::invalid_argument);
        EXPECT_THROW(platform::utc_to_local(dt), std::invalid_argument);
        EXPECT_THROW(platform::local_to_utc(dt), std::invalid_argument);
    }
}

TEST(DateTimeTest, NowIsTodayInBothForms) {
    // The clock may tick finer than a microsecond. Without rounding down, a start at 10.7 would
    // appear later than a now cut to 10.
    const auto before = chr::floor<chr::microseconds>(chr::system_clock::now());
    const FileTime now = platform::to_file_time(platform::now_utc());
    const auto after = chr::floor<chr::microseconds>(chr::system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);

    // Whatever the machine's zone, local now is the local reading of UTC now (give or take the
    // moment between the two calls).
    const DateTime local = platform::now_local();
    // Where clocks go back, one local reading can stand for two UTC times, so an exact comparison
    // could not hold at such a moment.
    const FileTime back = platform::to_file_time(platform::local_to_utc(local));
    EXPECT_LE(chr::abs(back - now), chr::hours{1});
}
