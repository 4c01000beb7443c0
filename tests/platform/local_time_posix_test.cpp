/*
 * Compares conversions between UTC and local time with tables of known pairs, under zone rules
 * that are ahead of UTC, behind it and equal to it. Each row puts its zone in force for one pass
 * of the loop, converts `from` and compares the result with `to` as text. The two directions are
 * not mirror images: in a repeated hour two UTC instants give the same local time, but that local
 * time leads back to the first of them only.
 */
#include "platform/platform.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace platform = pagewell::platform;
using pagewell::text::DateTime;

namespace {

using pw_test::ScopedTimeZone;

constexpr const char* central_europe = pw_test::CENTRAL_EUROPE;
// Five hours behind UTC in winter and four in summer. The clocks change on the second Sunday of
// March and the first Sunday of November, so on 10 March and 3 November in 2024.
constexpr const char* us_eastern = "EST5EDT,M3.2.0,M11.1.0";

struct Case {
    const char* zone;
    DateTime from;
    DateTime to;
    const char* what;
};

// Comparing text covers all seven fields at once and makes a failure readable. A normal result has
// 26 characters, well within the buffer.
std::string show(const DateTime& dt) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", dt.year, dt.month, dt.day, dt.hour,
                  dt.minute, dt.second, dt.microsecond);
    return text;
}

}  // namespace

TEST(LocalTimeTest, UtcToLocalFollowsTheZoneRules) {
    // In these rows the offset goes from +1 to +2 at 01:00 UTC on 31 March, so 00:59:59 gives
    // 01:59:59 and the next second gives 03:00:00. On 27 October 00:30 UTC at +2 and 01:30 UTC at
    // +1 both give 02:30.
    const Case cases[] = {
        {central_europe, {2024, 1, 15, 12, 0, 0, 250000}, {2024, 1, 15, 13, 0, 0, 250000}, "winter"},
        {central_europe, {2024, 7, 15, 12, 0, 0, 0}, {2024, 7, 15, 14, 0, 0, 0}, "summer"},
        {central_europe, {2024, 3, 31, 0, 59, 59, 999999}, {2024, 3, 31, 1, 59, 59, 999999}, "before the jump"},
        {central_europe, {2024, 3, 31, 1, 0, 0, 0}, {2024, 3, 31, 3, 0, 0, 0}, "after the jump"},
        {central_europe, {2024, 10, 27, 0, 30, 0, 0}, {2024, 10, 27, 2, 30, 0, 0}, "repeated hour, first"},
        {central_europe, {2024, 10, 27, 1, 30, 0, 0}, {2024, 10, 27, 2, 30, 0, 0}, "repeated hour, second"},
        {central_europe, {2023, 12, 31, 23, 30, 0, 0}, {2024, 1, 1, 0, 30, 0, 0}, "new year"},
        {central_europe, {1969, 12, 31, 23, 0, 0, 500000}, {1970, 1, 1, 0, 0, 0, 500000}, "before 1970"},
        {us_eastern, {2024, 3, 1, 2, 0, 0, 0}, {2024, 2, 29, 21, 0, 0, 0}, "behind UTC, leap day"},
        {"UTC0", {2024, 7, 15, 12, 0, 0, 1}, {2024, 7, 15, 12, 0, 0, 1}, "UTC"},
    };
    for (const Case& c : cases) {
        // Must live until the conversion below is done, and ends with the pass, before the next
        // row's zone is set.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(show(platform::utc_to_local(c.from)), show(c.to)) << c.what;
    }
}

TEST(LocalTimeTest, LocalToUtcReadsSkippedAndRepeatedTimesLikeNaiveLocalTimes) {
    // For the zone behind UTC, 01:30 on 3 November first comes at -4 and gives 05:30. The skipped
    // 02:30 on 10 March is read at -5 and gives 07:30, which is 03:30 summer time.
    const Case cases[] = {
        {central_europe, {2024, 1, 15, 13, 0, 0, 250000}, {2024, 1, 15, 12, 0, 0, 250000}, "winter"},
        {central_europe, {2024, 7, 15, 14, 0, 0, 0}, {2024, 7, 15, 12, 0, 0, 0}, "summer"},
        // 02:00-03:00 never happens: read with the winter offset, it lands at 03:30 summer time.
        {central_europe, {2024, 3, 31, 2, 30, 0, 0}, {2024, 3, 31, 1, 30, 0, 0}, "skipped hour"},
        {central_europe, {2024, 3, 31, 3, 0, 0, 0}, {2024, 3, 31, 1, 0, 0, 0}, "end of the skipped hour"},
        // 02:00-03:00 happens twice: the first time is meant.
        {central_europe, {2024, 10, 27, 2, 30, 0, 999999}, {2024, 10, 27, 0, 30, 0, 999999}, "repeated hour"},
        {central_europe, {2024, 10, 27, 3, 0, 0, 0}, {2024, 10, 27, 2, 0, 0, 0}, "after the repeated hour"},
        {central_europe, {2024, 10, 27, 1, 59, 59, 0}, {2024, 10, 26, 23, 59, 59, 0}, "before the repeated hour"},
        {central_europe, {1970, 1, 1, 0, 0, 0, 500000}, {1969, 12, 31, 23, 0, 0, 500000}, "before 1970"},
        {us_eastern, {2024, 11, 3, 1, 30, 0, 0}, {2024, 11, 3, 5, 30, 0, 0}, "behind UTC, repeated hour"},
        {us_eastern, {2024, 3, 10, 2, 30, 0, 0}, {2024, 3, 10, 7, 30, 0, 0}, "behind UTC, skipped hour"},
        {"UTC0", {2024, 7, 15, 12, 0, 0, 1}, {2024, 7, 15, 12, 0, 0, 1}, "UTC"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(show(platform::local_to_utc(c.from)), show(c.to)) << c.what;
    }
}
