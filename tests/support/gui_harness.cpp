/*
 * Answers the modal dialogs that a test expects and keeps wx's event queue moving between its
 * steps. Each OnInvoked checks the dialog, applies the choice and returns the button id with which
 * the dialog ends. Mismatches are non-fatal gtest failures, so the dialog is still answered and
 * the test goes on.
 */
#include "support/gui_harness.h"

#include <wx/evtloop.h>

#include <wx/utils.h>

#include <algorithm>

namespace pw_test {

void FailingModalHook::ReportFailure(const wxString& msg) {
    // Without a place from the caller, the failure points to this line.
    ADD_FAILURE_AT(file_ ? file_ : __FILE__, line_ ? line_ : __LINE__) << msg.utf8_string();
}

wxString dialog_message(wxDialog* dlg) {
    wxString text;
    // Labels may sit in nested panels; walk the whole child tree in creation order.
    std::vector<wxWindow*> pending(dlg->GetChildren().begin(), dlg->GetChildren().end());
    // Goes by index because push_back may move the vector's storage, which would break iterators.
    for (size_t i = 0; i < pending.size(); ++i) {
        wxWindow* w = pending[i];
        if (auto* label = dynamic_cast<wxStaticText*>(w)) {
            if (!text.empty())
                text += '\n';
            text += label->GetLabel();
        }
        for (wxWindow* child : w->GetChildren())
            pending.push_back(child);
    }
    return text;
}

int ExpectMessage::OnInvoked(wxMessageDialog* dlg) const {
    EXPECT_EQ(dlg->GetMessage().utf8_string(), message_.utf8_string());
    if (caption_) {
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_->utf8_string());
    }
    return id_;
}

wxString ExpectMessage::GetDefaultDescription() const {
    return wxString::FromUTF8("message box \"") + message_ + wxString::FromUTF8("\"");
}

// The limit of 100 rounds ends the loop even when a handler queues itself again each time.
void pump_pending() {
    // Deferred calls can queue further deferred calls; run until nothing is left.
    for (int round = 0; round < 100 && wxTheApp->HasPendingEvents(); ++round)
        wxTheApp->ProcessPendingEvents();
}

void yield_to_queued() {
#ifdef __WXMSW__
    if (!wxEventLoopBase::GetActive()) {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxYield();
        return;
    }
#endif
    wxYield();
}

void show_clear_of_others(wxTopLevelWindow* window, int height) {
    const wxSize screen = wxGetDisplaySize();
    // On a screen 1080 pixels high, a height of 200 puts the top edge at 880.
    window->SetSize(0, screen.y - height, std::min(640, screen.x), height);
    window->Show();
    window->Raise();
    yield_to_queued();
}

// The pointer has type member of wxFileDialogBase, so it works on any such dialog; no Reader is
// ever made.
wxFileDialogCustomizeHook* customize_hook_of(wxFileDialogBase& dialog) {
    // The base keeps the hook to itself; a member pointer formed in a derived class reads it.
    struct Reader : wxFileDialogBase {
        static wxFileDialogCustomizeHook* wxFileDialogBase::*member() { return &Reader::m_customizeHook; }
    };
    return dialog.*Reader::member();
}

// The shape is checked before SetPath and SetFilterIndex change what it describes. The hook runs
// for every button, Cancel included.
int ExpectFileDialog::OnInvoked(wxFileDialog* dlg) const {
    if (shape_) {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), shape_->message.utf8_string());
        EXPECT_EQ(dlg->GetFilename().utf8_string(), shape_->filename.utf8_string());
        EXPECT_EQ(dlg->GetDirectory().utf8_string(), shape_->directory.utf8_string());
        EXPECT_EQ(dlg->GetWildcard().utf8_string(), shape_->wildcard.utf8_string());
        EXPECT_EQ(dlg->GetWindowStyle(), shape_->style);
        EXPECT_EQ(dlg->GetFilterIndex(), shape_->filter_index);
    }
    if (use_hook_)
        use_hook_(customize_hook_of(*dlg));
    if (id_ != wxID_OK)
        return id_;

    // The path first: wxGTK picks the file type from its extension, and the user's choice of
    // type comes after that.
    dlg->SetPath(path_);
    if (filter_index_)
        dlg->SetFilterIndex(*filter_index_);
    // Gives the native chooser up to about 5 seconds (500 times 10 ms) to take in the path; where
    // GetPath already matches, the loop does not run.
    for (int i = 0; i < 500 && dlg->GetPath() != path_; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    EXPECT_EQ(dlg->GetPath().utf8_string(), path_.utf8_string()) << "the dialog did not take the path";
    if (filter_index_) {
        EXPECT_EQ(dlg->GetFilterIndex(), *filter_index_);
    }
    return id_;
}

wxString ExpectFileDialog::GetDefaultDescription() const {
    return wxString::FromUTF8("file dialog") + (shape_ ? wxString::FromUTF8(" \"") + shape_->message + wxString::FromUTF8("\"") : wxString());
}

}  // namespace pw_test
