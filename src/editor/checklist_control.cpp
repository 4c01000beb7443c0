// The checklist's list control: one row per item, its check box the item's state and its label
// the item's text. Filling it mutes the check-box handler, since the control reports the checks
// the program sets as if the user had made them.

#include "app/application.h"

#include "app/wx_text.h"
#include "editor/filling_guard.h"

namespace pagewell::app {

bool Application::is_checklist_open() const {
    return note && note->kind == store::CHECKLIST;
}

void Application::fill_checklist(const std::vector<store::ChecklistItem>& items) {
    const editor::FillingGuard filling(_filling_checklist);
    checklist->DeleteAllItems();
    for (const store::ChecklistItem& item : items) {
        const long row = checklist->InsertItem(checklist->GetItemCount(), wxs(item.text));
        checklist->CheckItem(row, item.checked);
    }
}

std::vector<store::ChecklistItem> Application::checklist_items() const {
    std::vector<store::ChecklistItem> items;
    const int count = checklist->GetItemCount();
    items.reserve(static_cast<std::size_t>(count));
    for (long row = 0; row < count; ++row)
        items.push_back({checklist->IsItemChecked(row), utf8(checklist->GetItemText(row))});
    return items;
}

void Application::select_checklist_item(long index) {
    // The row only: the keyboard focus stays where it is.
    checklist->Select(index);
    checklist->Focus(index);
}

}  // namespace pagewell::app
