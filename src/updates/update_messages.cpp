/*
 * Turns check results, download statuses and percentages into what the user sees. The functions
 * keep no state; an empty optional means that no message is shown, and a given failure message
 * replaces the general text where one is accepted.
 */
#include "updates/update_messages.h"

#include <algorithm>
#include <cmath>

namespace pagewell::updates {

std::optional<std::string> check_outcome_message(const UpdateCheckResult& result, bool silent,
                                                 const std::string& failureMessage, std::string_view app_name) {
    if (silent || result.outcome == UpdateCheckResult::Outcome::NewerVersion)
        return std::nullopt;
    if (result.outcome == UpdateCheckResult::Outcome::UpToDate)
        return std::string(app_name) + " is up to date.";
    return failureMessage.empty() ? "Could not check for updates." : failureMessage;
}

std::optional<std::string> download_end_message(int status, const std::string& failureMessage) {
    switch (status) {
    case UpdateFlags::CANCELLED:
    case UpdateFlags::SUCCESSFUL:
        return std::nullopt;
    case UpdateFlags::LOGIN_REQUIRED:
    case UpdateFlags::ACCESS_DENIED:
        return failureMessage.empty() ? "Your account can't download this update." : failureMessage;
    default:
        return "Downloading the update failed. Please try again later.";
    }
}

int progress_gauge_value(double percentage) {
    if (!(percentage > 0.0))  // also a value that is not a number
        return 0;
    // Capping before the cast also keeps huge or infinite values within int. 42.9 gives 42, and
    // 99.6 and 100 both give 99.
    return static_cast<int>(std::min(std::trunc(percentage), 99.0));
}

}  // namespace pagewell::updates
