/*
 * Works out new item sequences on copies or builds them fresh, so the caller's list stays as it
 * was. Rows arrive as signed numbers, with -1 for no selection.
 */
#include "editor/checklist_edits.h"

#include <algorithm>
#include <utility>

namespace pagewell::editor {

std::optional<std::size_t> refill_row(long index, std::size_t count) {
    if (count == 0)
        return std::nullopt;
    // Tested before the cast, which would turn -1 into a huge number and select the last row.
    if (index < 0)
        return 0;
    // Deleting row 4 of 5 asks for row 4 with 4 left, giving 3.
    return std::min(static_cast<std::size_t>(index), count - 1);
}

std::optional<ChecklistItems> swapped_with_neighbour(ChecklistItems items, long index, int step) {
    const long target = index + step;
    const auto count = static_cast<long>(items.size());
    // Moving row 0 up gives target -1, refused here while still signed.
    if (index < 0 || index >= count || target < 0 || target >= count)
        return std::nullopt;
    std::swap(items[static_cast<std::size_t>(index)], items[static_cast<std::size_t>(target)]);
    return items;
}

ChecklistItems open_items(const ChecklistItems& items) {
    ChecklistItems open;
    for (const store::ChecklistItem& item : items)
        if (!item.checked)
            open.push_back(item);
    return open;
}

ChecklistItems all_unchecked(ChecklistItems items) {
    for (store::ChecklistItem& item : items)
        item.checked = false;
    return items;
}

std::string delete_item_question(const std::string& item_text) {
    return "Delete \"" + item_text + "\"?";
}

std::string remove_checked_question(std::size_t checked_count) {
    return "Remove " + std::to_string(checked_count) + " checked item(s)?";
}

}  // namespace pagewell::editor
