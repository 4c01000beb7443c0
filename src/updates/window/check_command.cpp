// Checking for a newer version from the main window: the check runs on a thread of its own and
// its result comes back as a deferred call, which reports it or offers the update and starts its
// download under a progress dialog.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"
#include "logging/logging.h"
#include "updates/update_messages.h"
#include "updates/updater.h"
#include "updates/window/download_progress_dialog.h"
#include "updates/window/update_dialog.h"
#include "updates/window/update_mailbox.h"

#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <memory>
#include <utility>

namespace pagewell::app {

namespace {

std::shared_ptr<updates::UpdateMailbox> mailbox_of(Application& window) {
    if (!window.update_mailbox)
        window.update_mailbox = std::make_shared<updates::UpdateMailbox>(&window);
    return window.update_mailbox;
}

// The download's callbacks run on its threads: each reads its one value and leaves it for the
// window.
void register_download_callbacks(Application& window) {
    const std::shared_ptr<updates::UpdateMailbox> mailbox = mailbox_of(window);
    Application* const target = &window;
    window.updater->set_event(updates::UpdateFlags::DOWNLOAD_PERCENTAGE_UPDATE, [mailbox, target](updates::Updater& u) {
        const double percentage = u.download_percentage();
        mailbox->post([target, percentage] { target->on_update_progress(percentage); });
    });
    const auto report_end = [mailbox, target](updates::Updater& u) {
        const int status = u.update_status();
        mailbox->post([target, status] { target->on_update_downloaded(status); });
    };
    window.updater->set_event(updates::UpdateFlags::SUCCESSFUL, report_end);
    for (int status = updates::UpdateFlags::ACCESS_DENIED; status <= updates::UpdateFlags::UNKNOWN_ERROR; ++status)
        window.updater->set_event(status, report_end);
}

}  // namespace

void Application::check_for_update(bool silent) {
    try {
        // The check's thread belongs to the updater and reaches the window only through the
        // mailbox; nothing waits for it.
        std::shared_ptr<updates::UpdateMailbox> mailbox = mailbox_of(*this);
        Application* const window = this;
        updater->start_check([mailbox, window, silent](updates::UpdateCheckResult info) {
            mailbox->post([window, info = std::move(info), silent] { window->on_update_checked(info, silent); });
        });
    } catch (...) {
        // No thread: this check does not happen, and the window goes on.
        logging::log_current_uncaught();
    }
}

void Application::on_update_checked(const updates::UpdateCheckResult& info, bool silent) {
    if (info.outcome != updates::UpdateCheckResult::Outcome::NewerVersion) {
        if (const auto message = updates::check_outcome_message(info, silent, updater->failureMessage(), APP_NAME)) {
            wxMessageDialog box(this, wxs(*message), wxs(updates::UPDATES_CAPTION), wxOK | wxICON_INFORMATION);
            box.ShowModal();
        }
        return;
    }
    // A second offer while a download is under way would have nowhere to show its progress.
    if (update_progress)
        return;
    int answer = wxID_CANCEL;
    {
        updates::UpdateDialog dialog(this, *info.update, settings().COMPILED);
        answer = dialog.ShowModal();
    }
    if (answer != wxID_OK)
        return;

    const updates::AvailableUpdate& update = *info.update;
    update_progress = new updates::DownloadProgressDialog(
        wxs("Downloading update"), wxs("Downloading " + std::string(APP_NAME) + " " + update.version + "..."), this,
        [this] { updater->stop(); });
    register_download_callbacks(*this);
    // The address goes as the service gave it; the download refuses one it cannot use.
    const std::string url = update.url.is_string() ? update.url.get<std::string>() : update.url.dump();
    if (!updater->download_update(url))
        on_update_downloaded(updates::UpdateFlags::UNKNOWN_ERROR);
}

}  // namespace pagewell::app
