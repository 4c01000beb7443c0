// The directory tree's commands: its keys, deleting and renaming the selected directory, a new
// directory under it, and the ids of a subtree as the tree shows it.

#include "app/application.h"

#include "app/wx_text.h"
#include "store/categories.h"
#include "store/names.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/textdlg.h>

#include <exception>
#include <vector>

namespace pagewell::app {

namespace {

const TreeItemData* item_data(const wxTreeCtrl* tree, const wxTreeItemId& item) {
    return static_cast<const TreeItemData*>(tree->GetItemData(item));
}

}  // namespace

void Application::on_tree_keydown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Ctrl alone decides: Ctrl+Shift+X cuts as Ctrl+X does.
    const bool ctrl = event.ControlDown();
    if (key == WXK_DELETE)
        delete_category();
    else if (key == WXK_F2)
        rename_category();
    else if (key == 'X' && ctrl)
        clip("cut", "category");
    else if (key == 'C' && ctrl)
        clip("copy", "category");
    else if (key == 'V' && ctrl)
        paste();
#ifdef wxHAS_GENERIC_TREECTRL
    // The toolkit's own tree turns the menu key into an item-menu event, never a menu request, so
    // only Shift+F10 would open the menu; the key is taken here and opens the same one.
    else if (key == WXK_MENU && !event.HasModifiers()) {
        wxContextMenuEvent request(wxEVT_CONTEXT_MENU, notetree->GetId(), wxDefaultPosition);
        request.SetEventObject(notetree);
        on_tree_context_menu(request);
    }
#endif
    else
        event.Skip();  // navigation, expanding, activation and the menu keys stay the tree's
}

void Application::delete_category() {
    const wxTreeItemId item = current_tree_item();
    if (!item.IsOk() || item == notetree->GetRootItem())
        return;
    const TreeItemData* data = item_data(notetree, item);
    if (!data)
        return;
    const std::int64_t category_id = data->id;
    const std::set<std::int64_t> affected = collect_tree_category_ids(item);

    const std::optional<std::int64_t> open_parent = note ? note_parent_id() : std::nullopt;
    const bool clears_open_note = open_parent && affected.count(*open_parent) > 0;
    if (clears_open_note && !confirm_unsaved_changes("deleting this directory"))
        return;

    wxMessageDialog question(panel, wxs("Are you sure you want to delete this directory and all notes inside it?"),
                             wxs("Delete directory"), wxYES_NO | wxICON_WARNING);
    if (question.ShowModal() != wxID_YES)
        return;

    const wxTreeItemId parent = notetree->GetItemParent(item);
    try {
        store::delete_category_tree(category_id);
    } catch (const std::exception& e) {
        show_error(std::string("Could not delete directory: ") + e.what());
        return;
    }

    // The parent keeps no empty expander behind once its last descendant is gone. Counted a level
    // at a time: the toolkit counts a whole subtree by recursion.
    if (parent.IsOk() && notetree->GetChildrenCount(parent, false) == 1 && notetree->GetChildrenCount(item, false) == 0)
        notetree->Collapse(parent);
    notetree->delete_descendants(item);
    notetree->Delete(item);
    for (const std::int64_t id : affected)
        category_items.erase(id);
    if (parent.IsOk()) {
        // Windows' tree can move its selection to the parent by itself (the root's last child
        // collapsed and deleted) without a selection event: selecting it again raises none either,
        // and the deleted directory's notes would stay in the list.
        if (notetree->GetSelection() == parent)
            load_notes();
        else
            notetree->SelectItem(parent);
    }
    if (clears_open_note)
        clear_note_editor(true);
}

void Application::rename_category() {
    const wxTreeItemId item = current_tree_item();
    if (!item.IsOk() || item == notetree->GetRootItem())
        return;
    const TreeItemData* data = item_data(notetree, item);
    if (!data)
        return;
    const std::int64_t category_id = data->id;
    const std::optional<std::int64_t> parent_id = data->parent_id;
    const std::string current_name = utf8(notetree->GetItemText(item));

    wxTextEntryDialog dialog(panel, wxString(), wxs("Rename directory"), wxs(current_name));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string new_name = store::normalize_name(utf8(dialog.GetValue()));
    if (new_name.empty()) {
        show_error("Directory name cannot be empty.");
        return;
    }
    if (new_name == current_name)
        return;
    // The test ignores letter case, but leaves the directory itself out: "work" may become "Work".
    if (store::check_category_exists(new_name, parent_id, category_id)) {
        show_error("There's already a directory with this name in this location.");
        return;
    }
    try {
        store::update_category(category_id, new_name);
    } catch (const std::exception& e) {
        show_error(std::string("Could not rename directory: ") + e.what());
        return;
    }

    notetree->SetItemText(item, wxs(new_name));
    const wxTreeItemId parent = notetree->GetItemParent(item);
    if (parent.IsOk())
        notetree->SortChildren(parent);
}

void Application::on_newdirectory(wxCommandEvent& /*event*/) {
    const wxTreeItemId parent = current_tree_item();
    if (!parent.IsOk())
        return;
    const TreeItemData* data = item_data(notetree, parent);
    if (!data)
        return;
    // Read before the dialog: the directory the user chose the command on.
    const std::int64_t parent_id = data->id;

    wxTextEntryDialog dialog(panel, wxs("Enter the new note directory name"), wxs("New note directory"));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string name = store::normalize_name(utf8(dialog.GetValue()));
    if (name.empty()) {
        show_error("Directory name cannot be empty.");
        return;
    }
    if (store::check_category_exists(name, parent_id)) {
        show_error("That directory already exists.");
        return;
    }
    store::Category created;
    try {
        created = store::create_category(name, parent_id);
    } catch (const std::exception& e) {
        show_error(std::string("Could not create directory: ") + e.what());
        return;
    }

    const wxTreeItemId item = notetree->AppendItem(parent, wxs(name));
    notetree->SetItemData(item, new TreeItemData(created.id, parent_id));
    category_items[created.id] = item;
    notetree->SortChildren(parent);
    notetree->SelectItem(item);
    notetree->SetFocus();
}

std::set<std::int64_t> Application::collect_tree_category_ids(const wxTreeItemId& item) const {
    std::set<std::int64_t> ids;
    std::vector<wxTreeItemId> pending{item};
    while (!pending.empty()) {
        const wxTreeItemId at = pending.back();
        pending.pop_back();
        if (const TreeItemData* data = item_data(notetree, at))
            ids.insert(data->id);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = notetree->GetFirstChild(at, cookie); child.IsOk();
             child = notetree->GetNextChild(at, cookie))
            pending.push_back(child);
    }
    return ids;
}

}  // namespace pagewell::app
