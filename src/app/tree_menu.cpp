// The directory tree's pop-up menu: the directory meant is selected first, so that the commands
// of the rows, which act on the selected directory, find it.

#include "app/application.h"

#include "app/popup_menu.h"
#include "store/records.h"

namespace pagewell::app {

void Application::on_tree_context_menu(wxContextMenuEvent& event) {
    // Not passed on: a parent's menu would follow this one.
    const wxPoint position = event.GetPosition();
    wxTreeItemId item;
    if (position == wxDefaultPosition) {
        item = current_tree_item();
    } else {
        int flags = 0;
        item = notetree->HitTest(notetree->ScreenToClient(position), flags);
    }
    if (!item.IsOk())
        return;

    notetree->SelectItem(item);
    const std::unique_ptr<wxMenu> menu = make_tree_context_menu(item);
    show_at_pointer(*this, *menu);
}

std::unique_ptr<wxMenu> Application::make_tree_context_menu(const wxTreeItemId& item) {
    auto menu = std::make_unique<wxMenu>();
    append_menu_row(*menu, "Create new note", [this](wxCommandEvent& event) { on_newnote(event); });
    append_menu_row(*menu, "Create new checklist", [this](wxCommandEvent& event) { on_newchecklist(event); });
    append_menu_row(*menu, "Create new note directory", [this](wxCommandEvent& event) { on_newdirectory(event); });
    menu->AppendSeparator();
    if (item != notetree->GetRootItem()) {
        append_clip_items(*menu, "category");
        append_menu_row(*menu, "Rename\tF2", [this](wxCommandEvent&) { rename_category(); });
        append_menu_row(*menu, "Delete\tDel", [this](wxCommandEvent&) { delete_category(); });
    } else {
        append_paste_item(*menu);
    }
    menu->AppendSeparator();

    append_menu_row(*menu, "Import notes into this directory...", [this](wxCommandEvent&) { import_notes(); });
    // The id is kept from now, whatever is selected when the row runs; an item without its record
    // (which the tree never makes) has nothing to export.
    if (const auto* data = static_cast<const TreeItemData*>(notetree->GetItemData(item))) {
        const std::int64_t category_id = data->id;
        append_menu_row(*menu, category_id == store::ROOT_CATEGORY_ID ? "Export all notes..." : "Export directory...",
                        [this, category_id](wxCommandEvent&) { export_category(category_id); });
    }
    return menu;
}

}  // namespace pagewell::app
