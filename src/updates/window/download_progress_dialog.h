#pragma once

// The progress dialog of an update download. Its Cancel button is answered within a tenth of a
// second, whether or not the download reports: a stalled or crawling line must not keep the user
// waiting for the next report.

#include <wx/progdlg.h>
#include <wx/timer.h>

#include <functional>

namespace pagewell::updates {

class DownloadProgressDialog : public wxProgressDialog {
public:
    // `on_cancel` runs once, on the GUI thread, soon after Cancel was pressed.
    DownloadProgressDialog(const wxString& title, const wxString& message, wxWindow* parent,
                           std::function<void()> on_cancel);

private:
    void on_watch(wxTimerEvent& event);

    wxTimer cancel_watch_;
    std::function<void()> on_cancel_;
    bool cancel_handled_ = false;
};

}  // namespace pagewell::updates
