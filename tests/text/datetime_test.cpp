/*
 * Tests reading stored date-times, strictly enough to refuse impossible dates and leftover text,
 * and writing them back. The values in braces run from year to second and end with microseconds.
 */
#include "text/datetime.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

TEST(TextDatetime, ReadsTheThreeForms) {
    struct Case {
        std::string in;
        DateTime out;
    };
    // A fraction is filled up on the right, so .5 is 500000 microseconds. Leading zeros may be
    // missing, and a blank may stand in for one, as in "10- 8".
    const Case cases[] = {
        {"2026-10-18 14:02:33", {2026, 10, 18, 14, 2, 33, 0}},
        {"2026-10-18 14:02:33.123456", {2026, 10, 18, 14, 2, 33, 123456}},
        {"2026-10-18 14:02:33.5", {2026, 10, 18, 14, 2, 33, 500000}},
        {"2026-10-18 14:02:33.000000", {2026, 10, 18, 14, 2, 33, 0}},
        {"2026-10-18", {2026, 10, 18, 0, 0, 0, 0}},
        {"2024-02-29", {2024, 2, 29, 0, 0, 0, 0}},
        {"2026-1-5 7:3:9", {2026, 1, 5, 7, 3, 9, 0}},     // fields without their leading zero
        {"2026-10-18 \t 14:02:33", {2026, 10, 18, 14, 2, 33, 0}},  // the blank is any white space run
        {"2026-10- 8", {2026, 10, 8, 0, 0, 0, 0}},
        {"\u0662\u0660\u0662\u0666-10-18", {2026, 10, 18, 0, 0, 0, 0}},  // digits of any script
    };
    for (const Case& c : cases) {
        const auto dt = parse_stored_datetime(c.in);
        // Stops the test here, because reading an empty optional below would be undefined.
        ASSERT_TRUE(dt.has_value()) << c.in;
        EXPECT_EQ(*dt, c.out) << c.in;
    }
}

TEST(TextDatetime, OtherTextIsNotADateTime) {
    // The dates include 29 February outside a leap year and a 31 June; the times include hour 24
    // and second 60. Blanks are refused at either end of the text.
    const char* const cases[] = {
        "",
        "yesterday",
        "2026-10-18T14:02:33",
        "2026-10-18 14:02:33.1234567",  // seven fraction digits
        "2026-10-18 14:02:33Z",
        "2026-10-18 14:02",
        " 2026-10-18",
        "2026-10-18 ",
        "2026-13-01",
        "2026-02-29",
        "2026-06-31",
        "0000-01-01",
        "2026-10-18 24:00:00",
        "2026-10-18 23:59:60",
        "2026-10-123",
        "2026-10-18 14:02:33.\u0661",  // the fraction takes ASCII digits only
    };
    for (const char* text : cases) EXPECT_FALSE(parse_stored_datetime(text).has_value()) << text;
}

TEST(TextDatetime, WritesSecondsAndAFractionOnlyWhenThereIsOne) {
    EXPECT_EQ(format_stored_datetime({2026, 3, 1, 9, 5, 7, 0}), "2026-03-01 09:05:07");
    // Written microseconds are filled up on the left to six digits, so 42 becomes .000042.
    EXPECT_EQ(format_stored_datetime({2026, 3, 1, 9, 5, 7, 42}), "2026-03-01 09:05:07.000042");
    EXPECT_EQ(format_stored_datetime({999, 12, 31, 23, 59, 59, 999999}), "0999-12-31 23:59:59.999999");
    // %f writes its six digits, %% gives one percent sign, and the unknown %q stays as it is.
    EXPECT_EQ(format_datetime({2026, 10, 18, 14, 2, 33, 7}, "%Y%m%d-%H%M%S-%f %d/%m/%Y 100%% %q"),
              "20261018-140233-000007 18/10/2026 100% %q");
}

}  // namespace
}  // namespace pagewell::text
