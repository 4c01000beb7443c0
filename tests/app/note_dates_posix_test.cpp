// A note's dates as the status bar shows them, in a fixed local time zone.

#include "app/browse.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pw_app_test {
namespace {

using pagewell::store::Note;
using pagewell::store::StoredTime;
using pagewell::text::DateTime;

TEST(NoteDatesText, LocalTimeWithTheOffsetInForceAtThatMoment) {
    pw_test::ScopedTimeZone zone(pw_test::CENTRAL_EUROPE);
    struct Case {
        std::optional<StoredTime> modified, created;
        std::string text;
    };
    const Case cases[] = {
        {DateTime{2025, 7, 3, 12, 5, 0}, DateTime{2025, 7, 1, 7, 12, 0},
         "Modified 14:05 03/07/2025, created 09:12 01/07/2025"},
        {std::nullopt, DateTime{2025, 7, 1, 7, 12, 0}, "created 09:12 01/07/2025"},
        {DateTime{2025, 7, 3, 12, 5, 0}, std::nullopt, "Modified 14:05 03/07/2025"},
        {std::nullopt, std::nullopt, ""},
        // Winter time, and a moment that crosses into the next day and year.
        {DateTime{2024, 12, 31, 23, 30, 59, 999999}, DateTime{2024, 1, 5, 0, 0, 0},
         "Modified 00:30 01/01/2025, created 01:00 05/01/2024"},
        // Text that reads as no date-time is shown as it is stored.
        {std::string("yesterday"), DateTime{2025, 7, 1, 7, 12, 0}, "Modified yesterday, created 09:12 01/07/2025"},
    };
    for (const Case& c : cases) {
        Note note;
        note.modified_at = c.modified;
        note.created_at = c.created;
        EXPECT_EQ(pagewell::app::note_dates_text(note), c.text);
    }
}

}  // namespace
}  // namespace pw_app_test
