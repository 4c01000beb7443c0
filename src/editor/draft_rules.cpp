/*
 * Decides a draft's fate by comparing optionals, and words the recovery question.
 */
#include "editor/draft_rules.h"

#include "app/settings.h"

namespace pagewell::editor {

DraftWrite draft_write(const std::optional<std::string>& to_keep, const std::optional<std::string>& last_written) {
    // Two empty optionals are equal, so nothing is cleared twice; an empty text still counts as
    // one to save.
    if (to_keep == last_written)
        return DraftWrite::nothing;
    return to_keep ? DraftWrite::save : DraftWrite::clear;
}

std::string recovery_question(const std::string& note_name) {
    return std::string(app::APP_NAME) + " closed before your changes to \"" + note_name + "\" were saved. Restore them?";
}

}  // namespace pagewell::editor
