// What the window tells the user at the end of a check and of a download.

#include "updates/update_messages.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pagewell::updates;
using Outcome = UpdateCheckResult::Outcome;

// Runs tables of inputs through the three functions that decide what the user sees of an update:
// the text after a check, the text after a download, and the position of the gauge. They take and
// return plain values, so no window or service is needed. An empty optional means that no box is
// shown, which is different from a box with an empty text. The loops stream the case into the
// assertion, so a failing row can be told from its neighbours.
TEST(UpdateMessagesTest, CheckOutcomes) {
    struct Case {
        const char* what;
        Outcome outcome;
        bool silent;
        const char* failure_message;
        std::optional<std::string> shown;
    };
    const std::string login = "Checking for updates requires logging in to your Orrinvale account.";
    const Case cases[] = {
        {"silent failure", Outcome::Failed, true, "", std::nullopt},
        {"silent failure with a login text", Outcome::Failed, true, login.c_str(), std::nullopt},
        {"silent, up to date", Outcome::UpToDate, true, "", std::nullopt},
        {"visible failure", Outcome::Failed, false, "", "Could not check for updates."},
        {"visible failure with the login text", Outcome::Failed, false, login.c_str(), login},
        {"visible, up to date", Outcome::UpToDate, false, "", "Pagewell is up to date."},
        {"up to date ignores a stale failure text", Outcome::UpToDate, false, "stale", "Pagewell is up to date."},
        {"newer version: the dialog, not a box", Outcome::NewerVersion, false, "", std::nullopt},
        {"newer version, silent", Outcome::NewerVersion, true, "", std::nullopt},
    };
    for (const Case& c : cases) {
        UpdateCheckResult result;
        result.outcome = c.outcome;
        // The failure text counts only for a visible failure: the login sentence is shown as it
        // stands, while an empty text falls back to the general one. The "stale" row shows that a
        // text left from an earlier failure does not leak into a good outcome.
        EXPECT_EQ(check_outcome_message(result, c.silent, c.failure_message, "Pagewell"), c.shown) << c.what;
    }
    EXPECT_EQ(UPDATES_CAPTION, "Updates");
}

TEST(UpdateMessagesTest, DownloadEnds) {
    const std::string generic = "Downloading the update failed. Please try again later.";
    const std::string login = "Downloading this update requires logging in to your Orrinvale account.";
    struct Case {
        int status;
        const char* failure_message;
        std::optional<std::string> shown;
    };
    // The status picks the kind of answer before the text is looked at. A refusal without a text
    // gets the account sentence, and only CANCELLED and SUCCESSFUL stay quiet. CLEANING_UP and the
    // bare 42 give the generic failure, so an unexpected end is still reported.
    const Case cases[] = {
        {UpdateFlags::ACCESS_DENIED, "Your subscription has ended.", "Your subscription has ended."},
        {UpdateFlags::ACCESS_DENIED, "", "Your account can't download this update."},
        {UpdateFlags::LOGIN_REQUIRED, login.c_str(), login},
        {UpdateFlags::LOGIN_REQUIRED, "", "Your account can't download this update."},
        {UpdateFlags::CANCELLED, "", std::nullopt},
        {UpdateFlags::SUCCESSFUL, "", std::nullopt},
        {UpdateFlags::INCOMPLETE_DOWNLOAD, "", generic},
        {UpdateFlags::HTTP_404_ERROR, "", generic},
        {UpdateFlags::READ_TIMEOUT, "", generic},
        {UpdateFlags::HTTP_ERROR, "", generic},
        {UpdateFlags::CONNECTION_ERROR, "", generic},
        {UpdateFlags::UNKNOWN_ERROR, "", generic},
        // Only the two refusals show the updater's own text.
        {UpdateFlags::HTTP_ERROR, "some text", generic},
        {UpdateFlags::CLEANING_UP, "", generic},
        {42, "", generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_end_message(c.status, c.failure_message), c.shown) << c.status;
}

TEST(UpdateMessagesTest, TheGaugeStopsShortOfItsEnd) {
    // The fraction is cut, not rounded, so 45.7 gives 45, and the result is held within 0 to 99.
    // NaN needs a row of its own: it compares false with both bounds, and converting it to int is
    // undefined.
    const std::pair<double, int> cases[] = {
        {0.0, 0}, {45.7, 45}, {99.9, 99}, {100.0, 99}, {250.0, 99}, {-3.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [percentage, gauge] : cases)
        EXPECT_EQ(progress_gauge_value(percentage), gauge) << percentage;
}
