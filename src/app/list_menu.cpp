// The note list's pop-up menu. The row meant joins the selection the way a click makes it, and
// the commands of the rows act on the selection, except Export and Print, which act on the row
// meant once the menu has gone.

#include "app/application.h"

#include "app/note_rows.h"
#include "app/popup_menu.h"

namespace pagewell::app {

void Application::on_list_context_menu(wxContextMenuEvent& event) {
    // Not passed on: a parent's menu would follow this one.
    const wxPoint position = event.GetPosition();
    long index = -1;
    if (position == wxDefaultPosition) {
        index = notelist->GetFirstSelected();
    } else {
        int flags = 0;
        index = notelist->HitTest(notelist->ScreenToClient(position), flags);
    }

    // A row already selected keeps the whole selection, so a menu on one of several rows acts on
    // all of them.
    if (index != -1 && !notelist->IsSelected(index)) {
        for (long row : selected_note_indexes())
            notelist->Select(row, false);
        notelist->Select(index);
    }
    const std::unique_ptr<wxMenu> menu = make_list_context_menu(index);
    show_at_pointer(*this, *menu);
}

std::unique_ptr<wxMenu> Application::make_list_context_menu(long index) {
    auto menu = std::make_unique<wxMenu>();
    append_menu_row(*menu, "Create new note", [this](wxCommandEvent& event) { on_newnote(event); });
    append_menu_row(*menu, "Create new checklist", [this](wxCommandEvent& event) { on_newchecklist(event); });
    menu->AppendSeparator();
    if (index == -1) {
        append_paste_item(*menu);
        return menu;
    }

    append_clip_items(*menu, "notes");
    append_menu_row(*menu, "Rename\tF2", [this](wxCommandEvent&) { rename_note(); });
    append_menu_row(*menu, "Delete\tDel", [this](wxCommandEvent&) { delete_note(); });
    menu->AppendSeparator();
    // These open dialogs of their own, so they run once the menu has closed: on the note of the row
    // meant, whatever is selected by then.
    const std::int64_t note_id = row_note_id(notelist, index);
    append_menu_row(*menu, "Export...\tCtrl+E",
                    [this, note_id](wxCommandEvent&) { CallAfter([this, note_id] { export_note(note_id); }); });
    append_menu_row(*menu, "Print...\tCtrl+P",
                    [this, note_id](wxCommandEvent&) { CallAfter([this, note_id] { print_note(note_id); }); });
    return menu;
}

}  // namespace pagewell::app
