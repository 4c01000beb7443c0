#include "updates/window/download_progress_dialog.h"

#include <utility>

namespace pagewell::updates {

namespace {

constexpr int CANCEL_WATCH_MS = 100;

}  // namespace

DownloadProgressDialog::DownloadProgressDialog(const wxString& title, const wxString& message, wxWindow* parent,
                                               std::function<void()> on_cancel)
    : wxProgressDialog(title, message, 100, parent, wxPD_APP_MODAL | wxPD_CAN_ABORT),
      cancel_watch_(this),
      on_cancel_(std::move(on_cancel)) {
    // The dialog notes a press of Cancel only in its state, which it otherwise tells at the next
    // Update() alone.
    Bind(wxEVT_TIMER, &DownloadProgressDialog::on_watch, this, cancel_watch_.GetId());
    cancel_watch_.Start(CANCEL_WATCH_MS);
}

void DownloadProgressDialog::on_watch(wxTimerEvent&) {
    if (cancel_handled_ || !WasCancelled())
        return;
    cancel_handled_ = true;
    cancel_watch_.Stop();
    if (on_cancel_)
        on_cancel_();
}

}  // namespace pagewell::updates
