// Checking for a newer version from the main window: the check runs on a thread of its own and
// its result comes back as a deferred call, which reports it or offers the update.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"
#include "logging/logging.h"
#include "updates/update_messages.h"
#include "updates/updater.h"
#include "updates/window/update_dialog.h"
#include "updates/window/update_mailbox.h"

#include <wx/msgdlg.h>

#include <memory>
#include <thread>
#include <utility>

namespace pagewell::app {

namespace {

constexpr const char* CHECK_THREAD_NAME = "UpdateCheck";

// The check's thread: it shares the updater (the window may go first) and reaches the window only
// through the mailbox. Nothing waits for it.
void run_check(std::shared_ptr<updates::Updater> updater, std::shared_ptr<updates::UpdateMailbox> mailbox,
               Application* window, bool silent) {
    logging::run_thread_body(CHECK_THREAD_NAME, [&] {
        updates::UpdateCheckResult info = updater->check_for_update();
        mailbox->post([window, info = std::move(info), silent] { window->on_update_checked(info, silent); });
    });
}

}  // namespace

void Application::check_for_update(bool silent) {
    if (!update_mailbox)
        update_mailbox = std::make_shared<updates::UpdateMailbox>(this);
    try {
        std::thread(run_check, updater, update_mailbox, this, silent).detach();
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
}

}  // namespace pagewell::app
