// An update download in the main window: its progress, and its end, where a failure is reported
// and a success handed over to the installer once the open note is settled.

#include "app/application.h"

#include "platform/platform.h"
#include "store/database.h"
#include "updates/update_messages.h"
#include "updates/updater.h"

#include <wx/progdlg.h>

namespace pagewell::app {

void Application::on_update_progress(double percentage) {
    if (!update_progress)
        return;
    // The gauge stays short of its end, which only the download's end may reach. A press of
    // Cancel is noticed here, at the next report.
    if (!update_progress->Update(updates::progress_gauge_value(percentage)))
        updater->stop();
}

void Application::on_update_downloaded(int status) {
    // Only the first final status of a download is acted on: later ones find no dialog.
    if (!update_progress)
        return;
    delete update_progress;
    update_progress = nullptr;

    if (status != updates::UpdateFlags::SUCCESSFUL) {
        if (const auto message = updates::download_end_message(status, updater->failureMessage()))
            show_error(*message);
        return;
    }
    if (!confirm_unsaved_changes("installing the update"))
        return;
    // The installer replaces the program's files; the store reconnects by itself should the
    // installer not start.
    store::database().close();
    // The hand-over ends the process at once, without closing the window: what this program put
    // on the clipboard goes to the system now, or it would be lost with the process.
    platform::keep_clipboard_contents();
    if (!updater->finalize_update(platform::path_to_utf8(app_dir)))
        show_error("Could not start the updater.");
}

}  // namespace pagewell::app
