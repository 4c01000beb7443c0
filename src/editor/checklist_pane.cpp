// The checklist pane: every change is stored at once, the whole list; a check, an uncheck and a
// new item each sound their own beep, since a checklist has no modified state to show.

#include "app/application.h"

#include "app/wx_text.h"
#include "editor/checklist_edits.h"
#include "editor/filling_guard.h"
#include "platform/platform.h"
#include "store/names.h"
#include "store/notes.h"
#include "text/lines.h"

#include <wx/textctrl.h>

#include <exception>

namespace pagewell::app {

namespace {

inline constexpr int CHECKED_BEEP_HZ = 1500;
inline constexpr int CHECKED_BEEP_MS = 40;
inline constexpr int UNCHECKED_BEEP_HZ = 700;
inline constexpr int UNCHECKED_BEEP_MS = 40;
inline constexpr int ADDED_BEEP_HZ = 1000;
inline constexpr int ADDED_BEEP_MS = 30;

}  // namespace

void Application::save_checklist() {
    // A deferred save may arrive after the checklist was closed or replaced by a text note.
    if (!is_checklist_open())
        return;
    const std::string content = store::format_checklist(checklist_items());
    if (content == note->content)
        return;
    try {
        note = store::update_note_content(note->id, content);
    } catch (const std::exception& error) {
        // The rows keep the change and `note` the stored text, so the next change stores it all.
        show_error(std::string("Could not save checklist: ") + error.what());
    }
}

void Application::replace_checklist_items(const std::vector<store::ChecklistItem>& items, long select_index) {
    fill_checklist(items);
    if (const auto row = editor::refill_row(select_index, items.size()))
        select_checklist_item(static_cast<long>(*row));
    else
        newitemfield->SetFocus();
    save_checklist();
}

void Application::on_checklist_toggled(wxListEvent& event) {
    if (_filling_checklist)
        return;
    if (checklist->IsItemChecked(event.GetIndex()))
        platform::beep(CHECKED_BEEP_HZ, CHECKED_BEEP_MS);
    else
        platform::beep(UNCHECKED_BEEP_HZ, UNCHECKED_BEEP_MS);
    save_checklist();
}

void Application::on_add_checklist_item(wxCommandEvent& /*event*/) {
    // A pasted line break would store a second line, read back as a second item.
    const std::string text = store::normalize_name(text::line_breaks_to_blanks(utf8(newitemfield->GetValue())));
    if (text.empty()) {
        // Enter on a blank field leads on to the items; the blanks stay for the user to see.
        if (checklist->GetItemCount() > 0)
            checklist->SetFocus();
        return;
    }
    long row = -1;
    {
        const editor::FillingGuard filling(_filling_checklist);
        row = checklist->InsertItem(checklist->GetItemCount(), wxs(text));
    }
    if (checklist->GetFirstSelected() == -1)
        select_checklist_item(row);
    newitemfield->ChangeValue(wxString());
    platform::beep(ADDED_BEEP_HZ, ADDED_BEEP_MS);
    save_checklist();
}

void Application::on_newitem_keydown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        // Whatever the field holds is dropped: only rows are items.
        clear_note_editor(true);
        return;
    }
    event.Skip();
}

}  // namespace pagewell::app
