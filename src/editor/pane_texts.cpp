/*
 * Turns the open note's state into the pane's strings and picks a checklist's starting row,
 * touching no control and keeping nothing between calls.
 */
#include "editor/pane_texts.h"

namespace pagewell::editor {

PaneTexts pane_texts(const std::optional<std::string>& note_name, bool dirty, const std::string& title_base,
                     const std::optional<std::string>& status) {
    PaneTexts texts;
    if (note_name) {
        texts.label = *note_name + (dirty ? " *" : "");
        // A modified "Plan" with the base "Notes" gives the title "*Plan - Notes" and the label
        // "Plan *".
        texts.title = (dirty ? "*" : "") + *note_name + " - " + title_base;
    } else {
        texts.title = title_base;
    }
    if (status)
        texts.status = *status;
    else
        texts.status = dirty ? "Modified" : (note_name ? "Saved" : "Ready");
    return texts;
}

std::optional<std::size_t> opening_row(const std::vector<store::ChecklistItem>& items) {
    if (items.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].checked)
            return i;
    // Reached only with every item checked.
    return 0;
}

}  // namespace pagewell::editor
