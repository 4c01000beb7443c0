// Quitting: the menu command only asks the window to close, so every way out passes the same
// question about unsaved changes.

#include "app/application.h"

#include "logging/logging.h"
#include "app/settings.h"
#include "app/wx_text.h"
#include "store/database.h"
#include "store/drafts.h"

#include <wx/textctrl.h>

#include <exception>

namespace pagewell::app {

void Application::on_close(wxCommandEvent& /*event*/) {
    Close();
}

void Application::on_app_close(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        // The desktop session is ending: there is no time for a question and no way to refuse.
        // The unsaved text is kept as the recovery draft, so the next start offers it back.
        if (note && has_unsaved_changes()) {
            try {
                store::save_draft(note->id, utf8(notefield->GetValue()));
            } catch (...) {
                logging::root()->error("Could not write the recovery draft\n" +
                                       logging::describe_error(std::current_exception()));
            }
        }
    } else if (!confirm_unsaved_changes("closing " + std::string(APP_NAME))) {
        event.Veto();
        return;
    }
    draft_timer.Stop();
    store::database().close();
    Destroy();
}

}  // namespace pagewell::app
