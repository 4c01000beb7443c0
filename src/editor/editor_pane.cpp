// The editor pane: opening a note into it, its modified state with the label, title and status
// that show it, moving the focus into it, and closing it.

#include "app/application.h"

#include "app/wx_text.h"
#include "editor/pane_texts.h"
#include "store/events.h"
#include "store/notes.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace pagewell::app {

void Application::open_note(std::int64_t note_id, bool set_focus) {
    // Loaded first: a missing note leaves the pane as it was.
    note = store::get_note(note_id);
    const bool checklist_note = note->kind == store::CHECKLIST;

    notefield->ChangeValue(checklist_note ? wxString() : wxs(note->content));
    newitemfield->ChangeValue(wxString());

    const std::vector<store::ChecklistItem> items =
        checklist_note ? store::parse_checklist(note->content) : std::vector<store::ChecklistItem>{};
    fill_checklist(items);
    if (const auto row = editor::opening_row(items))
        select_checklist_item(static_cast<long>(*row));

    notefield->Show(!checklist_note);
    mainsizer->Show(checklistsizer, checklist_note);
    notefieldlabel->Show();
    mainsizer->Layout();

    store::hooks().emit(store::events::NOTE_OPENED, {{"note", *note}});
    update_dirty_state("Saved");
    if (set_focus)
        focus_editor();
}

void Application::focus_editor() {
    if (is_checklist_open()) {
        if (checklist->GetItemCount() > 0)
            checklist->SetFocus();
        else
            newitemfield->SetFocus();
        return;
    }
    notefield->SetFocus();
}

bool Application::has_unsaved_changes() const {
    if (!note || !notefield->IsShown())
        return false;
    // Exact: the control reports "\n" line ends, the form the store keeps.
    return utf8(notefield->GetValue()) != note->content;
}

void Application::on_note_text_changed(wxCommandEvent& event) {
    // The marks are rewritten only when the state flips, not on every keystroke.
    if (has_unsaved_changes() != _dirty)
        update_dirty_state();
    event.Skip();
}

void Application::update_dirty_state(std::optional<std::string> status) {
    _dirty = has_unsaved_changes();
    const editor::PaneTexts texts =
        editor::pane_texts(note ? std::optional<std::string>(note->name) : std::nullopt, *_dirty, title_base, status);
    notefieldlabel->SetLabel(wxs(texts.label));
    SetTitle(wxs(texts.title));
    SetStatusText(wxs(texts.status));
    // The label's width may have changed.
    if (notefieldlabel->IsShown())
        mainsizer->Layout();
}

void Application::clear_note_editor(bool play_close) {
    const std::optional<store::Note> closed = std::move(note);
    note.reset();

    notefieldlabel->SetLabel(wxString());
    notefield->ChangeValue(wxString());
    newitemfield->ChangeValue(wxString());
    fill_checklist({});

    notefieldlabel->Hide();
    notefield->Hide();
    mainsizer->Hide(checklistsizer);
    mainsizer->Layout();

    update_dirty_state("Ready");

    if (play_close && closed)
        store::hooks().emit(store::events::NOTE_CLOSED, {{"note", *closed}});

    // Back to the closed note's row, when the list still has it; otherwise the focus must not
    // stay behind on the hidden pane.
    if (notelistpos >= 0 && notelistpos < notelist->GetItemCount()) {
        select_note_row(notelistpos);
        notelist->SetFocus();
    } else {
        keep_focus_on_shown_control();
    }
}

}  // namespace pagewell::app
