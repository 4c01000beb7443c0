// Quitting: the menu command only asks the window to close, so every way out passes the same
// question about unsaved changes.

#include "app/application.h"

#include "app/settings.h"
#include "store/database.h"

namespace pagewell::app {

void Application::on_close(wxCommandEvent& /*event*/) {
    Close();
}

void Application::on_app_close(wxCloseEvent& event) {
    if (!confirm_unsaved_changes("closing " + std::string(APP_NAME))) {
        event.Veto();
        return;
    }
    draft_timer.Stop();
    store::database().close();
    Destroy();
}

}  // namespace pagewell::app
