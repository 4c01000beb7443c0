#include "support/gui_harness.h"

namespace pw_test {

void FailingModalHook::ReportFailure(const wxString& msg) {
    ADD_FAILURE_AT(file_ ? file_ : __FILE__, line_ ? line_ : __LINE__) << msg.utf8_string();
}

wxString dialog_message(wxDialog* dlg) {
    wxString text;
    // Labels may sit in nested panels; walk the whole child tree in creation order.
    std::vector<wxWindow*> pending(dlg->GetChildren().begin(), dlg->GetChildren().end());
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

void pump_pending() {
    // Deferred calls can queue further deferred calls; run until nothing is left.
    for (int round = 0; round < 100 && wxTheApp->HasPendingEvents(); ++round)
        wxTheApp->ProcessPendingEvents();
}

}  // namespace pw_test
