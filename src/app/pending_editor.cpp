// The editor's members, bound or called at construction, until the editor defines them in its
// own folder (this file goes then). With no editor nothing is ever open or modified, so the
// unsaved-changes question always agrees; keys go on to the controls as if unhandled.

#include "app/application.h"

#include "app/wx_text.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace pagewell::app {

bool Application::has_unsaved_changes() const { return false; }
bool Application::confirm_unsaved_changes(const std::string& /*label*/) { return !has_unsaved_changes(); }
void Application::open_note(std::int64_t /*note_id*/, bool /*set_focus*/) {}
void Application::clear_note_editor(bool /*play_close*/) {}

void Application::update_dirty_state(std::optional<std::string> status) {
    _dirty = has_unsaved_changes();
    if (note) {
        notefieldlabel->SetLabel(wxs(note->name + (*_dirty ? " *" : "")));
        SetTitle(wxs((*_dirty ? "*" : "") + note->name + " - " + title_base));
    } else {
        notefieldlabel->SetLabel(wxString());
        SetTitle(wxs(title_base));
    }
    if (!status)
        status = *_dirty ? "Modified" : (note ? "Saved" : "Ready");
    SetStatusText(wxs(*status));
    if (notefieldlabel->IsShown())
        mainsizer->Layout();
}

void Application::focus_editor() {}
void Application::on_draft_timer(wxTimerEvent& /*event*/) {}
void Application::recover_draft() {}
void Application::on_note_text_changed(wxCommandEvent& event) { event.Skip(); }
void Application::on_edit_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::on_edit_context_menu(wxContextMenuEvent& event) { event.Skip(); }
void Application::on_add_checklist_item(wxCommandEvent& /*event*/) {}
void Application::on_newitem_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::on_checklist_toggled(wxListEvent& /*event*/) {}
void Application::on_checklist_item_edited(wxListEvent& /*event*/) {}
void Application::on_checklist_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::on_checklist_context_menu(wxContextMenuEvent& event) { event.Skip(); }

}  // namespace pagewell::app
