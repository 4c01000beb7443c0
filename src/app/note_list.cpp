// The note list: listing the notes of the tree's directory, a selected row's dates, the column
// width, and opening the activated row's note.

#include "app/application.h"

#include "app/browse.h"
#include "app/note_rows.h"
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
            set_row_note_id(notelist, row, listed.id);
            if (select_note_id && *select_note_id == listed.id)
                selected_row = static_cast<int>(row);
        }
    }
    note_rows_filled();
    if (selected_row != -1)
        select_note_row(selected_row);  // scrolled into view as the current row
    if (!note) {
        const auto found = category_items.find(category_id);
        const wxTreeItemId item = found != category_items.end() ? found->second : wxTreeItemId();
        SetStatusText(wxs("Folder: " + tree_item_path(item)));
    }
    return selected_row;
}

void Application::on_list_size(wxSizeEvent& event) {
    // Shared with the editor's checklist: the width is the sender's own.
    if (auto* list = dynamic_cast<wxListCtrl*>(event.GetEventObject()))
        list->SetColumnWidth(0, list_column_width(list->GetSize().GetWidth()));
    event.Skip();
}

void Application::on_list_selected(wxListEvent& event) {
    event.Skip();
    const std::string dates = note_dates_text(store::get_note(row_note_id(notelist, event.GetIndex())));
    if (!dates.empty())
        SetStatusText(wxs(dates));
}

void Application::on_list_activated(wxListEvent& /*event*/) {
    _handle_note_selection(true);
}

void Application::_handle_note_selection(bool set_focus) {
    // With several rows selected the first is opened, whichever was activated.
    const long index = notelist->GetFirstSelected();
    if (index == -1)
        return;
    const std::int64_t note_id = row_note_id(notelist, index);

    if (note && note->id == note_id) {
        if (set_focus)
            focus_editor();
        return;
    }

    if (!confirm_unsaved_changes("opening another note")) {
        // The selection goes back to the note that stays open.
        if (notelistpos != -1 && notelistpos < notelist->GetItemCount())
            select_note_row(notelistpos);
        return;
    }

    open_note(note_id, set_focus);
    notelistpos = static_cast<int>(index);
}

std::vector<long> Application::selected_note_indexes() const {
    std::vector<long> indexes;
    for (long row = notelist->GetFirstSelected(); row != -1; row = notelist->GetNextSelected(row))
        indexes.push_back(row);
    return indexes;
}

std::optional<std::int64_t> Application::note_parent_id() const {
    return note ? std::optional<std::int64_t>(note->parent_id) : std::nullopt;
}

}  // namespace pagewell::app
