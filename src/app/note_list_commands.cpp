// The note list's commands: creating a note or a checklist, the list's keys, deleting and
// renaming the selected note.

#include "app/application.h"

#include "app/browse.h"
#include "app/note_rows.h"
#include "app/wx_text.h"
#include "store/names.h"
#include "store/notes.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/textdlg.h>

#include <exception>

namespace pagewell::app {

namespace {

// The directory a tree item stands for; none for an item without a directory.
std::optional<std::int64_t> item_category_id(const wxTreeCtrl* tree, const wxTreeItemId& item) {
    if (!item.IsOk())
        return std::nullopt;
    const auto* data = static_cast<const TreeItemData*>(tree->GetItemData(item));
    return data ? std::optional<std::int64_t>(data->id) : std::nullopt;
}

// Shows the name dialog; the entered text when OK was pressed.
std::optional<std::string> ask_name(wxWindow* parent, const std::string& message, const std::string& caption,
                                    const std::string& value) {
    wxTextEntryDialog dialog(parent, wxs(message), wxs(caption), wxs(value), wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return utf8(dialog.GetValue());
}

}  // namespace

void Application::on_newnote(wxCommandEvent& /*event*/, std::optional<std::string> kind) {
    // The tree's selected directory, or the root when nothing is selected.
    const std::optional<std::int64_t> category_id = item_category_id(notetree, current_tree_item());
    if (!category_id)
        return;
    const bool checklist_kind = kind == store::CHECKLIST;
    const std::string word = checklist_kind ? "checklist" : "note";

    if (!confirm_unsaved_changes("creating a " + word))
        return;

    const std::optional<std::string> entered = ask_name(panel, "Enter the new " + word + " name", "New " + word, "");
    if (!entered)
        return;
    const std::string name = store::normalize_name(*entered);
    if (name.empty()) {
        show_error(checklist_kind ? "Checklist name cannot be empty." : "Note name cannot be empty.");
        return;
    }
    if (store::check_note_exists(name, *category_id)) {
        show_error("That note already exists.");
        return;
    }

    std::int64_t new_id = 0;
    try {
        new_id = store::create_note(name, "", *category_id, checklist_kind ? store::CHECKLIST : "").id;
    } catch (const std::exception& error) {
        show_error("Could not create " + word + ": " + error.what());
        return;
    }

    notelistpos = load_notes_for_category(*category_id, new_id);
    open_note(new_id);
}

void Application::on_newchecklist(wxCommandEvent& event) {
    on_newnote(event, store::CHECKLIST);
}

void Application::on_notelist_keydown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == 'X' && event.ControlDown())
        clip("cut", "notes");
    else if (key == 'C' && event.ControlDown())
        clip("copy", "notes");
    else if (key == 'V' && event.ControlDown())
        paste();
    else if (key == WXK_DELETE)
        delete_note();
    else if (key == WXK_F2)
        rename_note();
    else
        event.Skip();
}

void Application::delete_note() {
    // Only the first selected row, also when several are selected.
    const long index = notelist->GetFirstSelected();
    if (index == -1)
        return;
    const std::int64_t note_id = row_note_id(notelist, index);
    const bool open_one = note && note->id == note_id;

    if (open_one && !confirm_unsaved_changes("deleting this note"))
        return;

    wxMessageDialog question(panel, wxs("Are you sure you want to delete this note?"), wxs("Delete note"),
                             wxYES_NO | wxYES_DEFAULT | wxICON_WARNING);
    if (question.ShowModal() != wxID_YES)
        return;

    try {
        store::delete_note(note_id);
    } catch (const std::exception& error) {
        show_error(std::string("Could not delete note: ") + error.what());
        return;
    }

    // One row goes; the rest of the list stays as it is.
    delete_note_row(index);
    const long new_index = row_after_delete(index, notelist->GetItemCount());
    notelistpos = static_cast<int>(new_index);

    if (open_one)
        clear_note_editor();
    if (new_index != -1) {
        select_note_row(new_index);
        notelist->SetFocus();
    }
}

void Application::rename_note() {
    const long index = notelist->GetFirstSelected();
    if (index == -1)
        return;
    const std::int64_t note_id = row_note_id(notelist, index);
    // The listed directory is the tree's, whatever the note's own parent says.
    const std::optional<std::int64_t> category_id = item_category_id(notetree, current_tree_item());
    if (!category_id)
        return;

    const std::string old_name = store::get_note(note_id).name;
    const std::optional<std::string> entered = ask_name(panel, "", "Rename note", old_name);
    if (!entered)
        return;
    const std::string new_name = store::normalize_name(*entered);
    if (new_name.empty()) {
        show_error("Note name cannot be empty.");
        return;
    }
    if (new_name == old_name)
        return;
    // The note itself does not count, so a change of letter case alone goes through.
    if (store::check_note_exists(new_name, *category_id, note_id)) {
        show_error("There's already a note with this name.");
        return;
    }

    store::Note renamed;
    try {
        renamed = store::update_note_name(note_id, new_name);
    } catch (const std::exception& error) {
        show_error(std::string("Could not rename note: ") + error.what());
        return;
    }

    if (note && note->id == note_id) {
        note = renamed;
        update_dirty_state();
    }
    load_notes_for_category(*category_id, note_id);
}

}  // namespace pagewell::app
