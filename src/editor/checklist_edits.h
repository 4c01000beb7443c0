#pragma once

// The checklist commands' changes to the sequence of items, worked out without a window, and the
// questions they ask.

#include "store/checklist.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::editor {

using ChecklistItems = std::vector<store::ChecklistItem>;

// The row a refill selects for a wanted `index`: brought inside 0..count-1; none without rows.
std::optional<std::size_t> refill_row(long index, std::size_t count);

// The items with row `index` swapped with the row `step` away; none when either lies outside.
std::optional<ChecklistItems> swapped_with_neighbour(ChecklistItems items, long index, int step);

// The open items in their order.
ChecklistItems open_items(const ChecklistItems& items);

// Every item open, texts and order kept.
ChecklistItems all_unchecked(ChecklistItems items);

std::string delete_item_question(const std::string& item_text);
std::string remove_checked_question(std::size_t checked_count);

inline constexpr const char* DELETE_ITEM_CAPTION = "Delete item";
inline constexpr const char* REMOVE_CHECKED_CAPTION = "Remove checked items";

}  // namespace pagewell::editor
