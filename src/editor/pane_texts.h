#pragma once

// What the editor pane shows about the open note, worked out without a window: the label above
// the editor, the window title, the status text, and the row a checklist opens on.

#include "store/checklist.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::editor {

struct PaneTexts {
    std::string label;
    std::string title;
    std::string status;
};

// `note_name` is the open note's name, none with no note open; `status` a caller's own status
// text, which wins over the one the state gives.
PaneTexts pane_texts(const std::optional<std::string>& note_name, bool dirty, const std::string& title_base,
                     const std::optional<std::string>& status = std::nullopt);

// The row a checklist opens on: its first open item, else its first item; none without items.
std::optional<std::size_t> opening_row(const std::vector<store::ChecklistItem>& items);

}  // namespace pagewell::editor
