// The note list: listing the notes of the tree's directory.

#include "app/application.h"

#include "app/browse.h"
#include "app/wx_text.h"
#include "store/notes.h"

#include <wx/wupdlock.h>

namespace pagewell::app {

void Application::load_notes(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (item.IsOk()) {
        const auto* data = static_cast<const TreeItemData*>(notetree->GetItemData(item));
        if (data)
            load_notes_for_category(data->id);
        return;
    }
    load_notes();
}

void Application::load_notes() {
    const wxTreeItemId item = current_tree_item();
    if (!item.IsOk())
        return;
    if (const auto* data = static_cast<const TreeItemData*>(notetree->GetItemData(item)))
        load_notes_for_category(data->id);
}

int Application::load_notes_for_category(std::int64_t category_id, std::optional<std::int64_t> select_note_id) {
    int selected_row = -1;
    {
        // One repaint for the whole fill; thawed on every way out, also when the store fails.
        wxWindowUpdateLocker frozen(notelist);
        notelist->DeleteAllItems();
        for (const store::Note& listed : store::get_notes_by_category(category_id)) {
            const long row = notelist->InsertItem(notelist->GetItemCount(), wxs(note_row_text(listed)));
            notelist->SetItemPtrData(row, static_cast<wxUIntPtr>(listed.id));
            if (select_note_id && *select_note_id == listed.id)
                selected_row = static_cast<int>(row);
        }
    }
    if (selected_row != -1) {
        notelist->Select(selected_row);
        notelist->EnsureVisible(selected_row);
    }
    if (!note) {
        const auto found = category_items.find(category_id);
        const wxTreeItemId item = found != category_items.end() ? found->second : wxTreeItemId();
        SetStatusText(wxs("Folder: " + tree_item_path(item)));
    }
    return selected_row;
}

}  // namespace pagewell::app
