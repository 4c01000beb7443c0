#pragma once

// What the main window tells the user about a check and a download, worked out without a window.

#include "updates/updater.h"

#include <optional>
#include <string>
#include <string_view>

namespace pagewell::updates {

// The caption of the check's message boxes.
inline constexpr std::string_view UPDATES_CAPTION = "Updates";

// The text of the message box that ends a check, or none when it ends without one: a silent check
// that failed or found the program up to date, and a newer version, which the update dialog shows.
// A failed check shows the updater's `failureMessage` when it has one.
std::optional<std::string> check_outcome_message(const UpdateCheckResult& result, bool silent,
                                                 const std::string& failureMessage, std::string_view app_name);

// The error text that ends a download with `status`, or none for a cancelled or successful one.
// A refused download (403) or one that needs a login (401) shows `failureMessage` when it has one.
std::optional<std::string> download_end_message(int status, const std::string& failureMessage);

// Where the progress gauge (maximum 100) stands for a percentage: its whole part, never beyond 99,
// since only the end of the download closes the dialog.
int progress_gauge_value(double percentage);

}  // namespace pagewell::updates
