// Saving the open text note, dropping the recovery draft, and the question asked before any
// command that would lose unsaved text.

#include "app/application.h"

#include "logging/logging.h"
#include "app/wx_text.h"
#include "store/drafts.h"
#include "store/notes.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <exception>

namespace pagewell::app {

bool Application::save_current_note() {
    if (!note)
        return true;
    try {
        // Written even when unchanged: the user asked for a save and hears it.
        note = store::update_note_content(note->id, utf8(notefield->GetValue()));
        discard_draft();
        update_dirty_state("Saved");
        return true;
    } catch (const std::exception& error) {
        show_error(std::string("Could not save note: ") + error.what());
        return false;
    }
}

void Application::discard_draft() {
    try {
        store::clear_draft();
        _draft_content.reset();
    } catch (...) {
        // Kept as it was, so the draft timer's next tick removes the draft again.
        logging::root()->error("Could not clear the recovery draft\n" +
                               logging::describe_error(std::current_exception()));
    }
}

bool Application::confirm_unsaved_changes(const std::string& label) {
    if (!has_unsaved_changes())
        return true;
    wxMessageDialog question(panel, wxs("Save changes before " + label + "?"), wxs("Unsaved changes"),
                             wxYES_NO | wxCANCEL | wxICON_WARNING);
    question.SetYesNoCancelLabels(wxs("Save"), wxs("Discard"), wxs("Cancel"));
    switch (question.ShowModal()) {
    case wxID_YES:
        // A failed save has shown its error; the caller stops and the text stays.
        return save_current_note();
    case wxID_NO:
        // The editor keeps its text: the caller replaces or closes the note, or works from the
        // stored one.
        discard_draft();
        return true;
    default:
        return false;
    }
}

}  // namespace pagewell::app
