// Showing one note in all three panes: its directory in the tree, its row in the list and the
// note itself in the editor. The search and the recovery of a draft at start lead here.

#include "app/application.h"

#include <vector>

namespace pagewell::app {

namespace {

// Whether `item` is still an item of the tree standing for `category_id`. A tree item id kept
// from an earlier fill may point at an item that has since been deleted; it must not be used
// before it is found in the tree again.
bool holds_item(const wxTreeCtrl* tree, const wxTreeItemId& item, std::int64_t category_id) {
    if (!item.IsOk())
        return false;
    std::vector<wxTreeItemId> pending{tree->GetRootItem()};
    while (!pending.empty()) {
        const wxTreeItemId at = pending.back();
        pending.pop_back();
        if (!at.IsOk())
            continue;
        if (at == item) {
            const auto* data = static_cast<const TreeItemData*>(tree->GetItemData(at));
            return data && data->id == category_id;
        }
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(at, cookie); child.IsOk(); child = tree->GetNextChild(at, cookie))
            pending.push_back(child);
    }
    return false;
}

}  // namespace

bool Application::reveal_note(std::int64_t category_id, std::int64_t note_id) {
    const auto found = category_items.find(category_id);
    if (found == category_items.end() || !holds_item(notetree, found->second, category_id)) {
        show_error("Could not find the note's folder in the current tree.");
        return false;
    }
    const wxTreeItemId tree_item = found->second;

    // An ordinary selection change: the list follows as it does for the user's choice, and is
    // filled again below in any case.
    notetree->SelectItem(tree_item);
    notetree->EnsureVisible(tree_item);

    const int selected_index = load_notes_for_category(category_id, note_id);
    if (selected_index != -1)
        notelistpos = selected_index;

    open_note(note_id, true);
    return true;
}

}  // namespace pagewell::app
