#pragma once

// The recovery draft's decisions, worked out without a window: what a tick of the draft timer
// does to the stored draft, and the question that offers a draft back at start.

#include <optional>
#include <string>

namespace pagewell::editor {

// What a tick does to the stored draft.
enum class DraftWrite {
    nothing,  // the stored draft already holds what there is to keep
    clear,    // nothing is left to keep: remove every stored draft
    save,     // store the text to keep as the draft
};

// `to_keep` is the editor's text while it has unsaved changes, none otherwise; `last_written` what
// this run last wrote successfully (none after a removal, or before the first write).
DraftWrite draft_write(const std::optional<std::string>& to_keep, const std::optional<std::string>& last_written);

// The question asked at start about the draft of the note named `note_name`.
std::string recovery_question(const std::string& note_name);

inline constexpr const char* RECOVERY_CAPTION = "Recover unsaved changes";
inline constexpr const char* RECOVERED_STATUS = "Unsaved changes restored. Press Ctrl+S to keep them.";

}  // namespace pagewell::editor
