#pragma once

// What the directory tree and the note list show, worked out without a window: the order of
// names, the directories the tree holds and in which order it appends them, and the text of a
// note's row. GUI-free, so plain tests reach it.

#include "store/categories.h"
#include "store/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::app {

// The order of a fresh load: the name with only A-Z lowered, then the name itself, both byte by
// byte (SQLite's lower() and its binary collation). Returns <0, 0 or >0.
int compare_names(std::string_view a, std::string_view b);

// One directory to append to the tree, and where: `parent` is the index in the plan of the entry
// it goes under, or NO_PARENT for the item the tree is filled from.
struct TreeEntry {
    static constexpr std::size_t NO_PARENT = static_cast<std::size_t>(-1);
    store::Category category;
    std::size_t parent = NO_PARENT;
};

// The directories below `top_id`, depth first, each group of siblings in the order of
// `categories` (the store lists them by name). The root directory is never an entry, and a
// directory that cannot be reached from `top_id` through parent links (a missing or empty
// parent, a cycle) is left out with everything below it.
std::vector<TreeEntry> plan_tree(const std::vector<store::Category>& categories, std::int64_t top_id);

// The item texts from the top down joined with " / "; the root's display name when there are none.
std::string join_tree_path(const std::vector<std::string>& texts_top_down);

// A note's row in the list: its name, with ", checklist" after a checklist's.
std::string note_row_text(const store::Note& note);

// "Modified HH:MM dd/mm/YYYY, created HH:MM dd/mm/YYYY" in the computer's local time, each part
// left out when the note has no such time; empty with neither. A stored time that does not read
// as a date-time is shown as it is stored.
std::string note_dates_text(const store::Note& note);

// The width of a list's only column for a list `outer_width` pixels wide: just inside the list,
// so no horizontal scroll bar appears, and never too narrow to show a few letters.
int list_column_width(int outer_width);

// The row that takes the place of row `deleted_row` once it is gone and `rows_left` rows remain:
// the row that moved up into its place, the new last row, or -1 for an empty list.
long row_after_delete(long deleted_row, long rows_left);

}  // namespace pagewell::app
