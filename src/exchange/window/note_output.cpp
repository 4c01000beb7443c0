// The note that the export and print commands act on, and its stored text.

#include "app/application.h"

#include "app/note_rows.h"
#include "app/wx_text.h"
#include "store/notes.h"

namespace pagewell::app {

namespace {

// The toolkit may give the keyboard focus to an inner window of a control.
bool focus_is_in(const wxWindow* control) {
    for (const wxWindow* at = wxWindow::FindFocus(); at; at = at->GetParent()) {
        if (at == control)
            return true;
        if (at->IsTopLevel())
            return false;
    }
    return false;
}

}  // namespace

std::optional<std::int64_t> Application::menu_note_id() const {
    // The list's selection counts only while the user works in the list; elsewhere the open note
    // is the one they mean.
    const long selected = notelist->GetFirstSelected();
    if (note && (selected == -1 || !focus_is_in(notelist)))
        return note->id;
    if (selected != -1)
        return row_note_id(notelist, selected);
    return std::nullopt;
}

std::optional<store::Note> Application::note_for_output(std::optional<std::int64_t> note_id,
                                                        const std::string& action_label) {
    if (!note_id)
        note_id = menu_note_id();
    if (!note_id) {
        SetStatusText(wxs("Select a note first."));
        return std::nullopt;
    }
    if (note && note->id == *note_id && !confirm_unsaved_changes(action_label))
        return std::nullopt;
    // Read again: after "Discard" the stored text is the one wanted, not the editor's.
    return store::get_note(*note_id);
}

}  // namespace pagewell::app
