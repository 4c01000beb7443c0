#pragma once

// The GUI test harness. Include this header instead of <wx/testing.h>: it makes every failure of a
// dialog expectation a failure of the current test.
//
//   wxTEST_DIALOG(frame->OnDelete(),
//                 pw_test::ExpectMessage(wxID_YES, "Delete this note?", "Delete note"));
//
// A modal dialog that no expectation answers fails the current test and is closed with Cancel, so
// a forgotten question never blocks the run.

#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/choicdlg.h>
#include <wx/textdlg.h>

#include <optional>
#include <vector>

namespace pw_test {

// Reports dialog-hook failures as failures of the running test.
class FailingModalHook;

}  // namespace pw_test

#define wxTEST_DIALOG_HOOK_CLASS pw_test::FailingModalHook
#include <wx/testing.h>

namespace pw_test {

class FailingModalHook : public wxTestingModalHook {
public:
    FailingModalHook(const char* file = nullptr, int line = 0, const char* func = nullptr)
        : wxTestingModalHook(file, line, func), file_(file), line_(line) {}

protected:
    void ReportFailure(const wxString& msg) override;

private:
    const char* file_;
    int line_;
};

// The texts of a dialog's static labels, joined with "\n": the message of a text-entry or choice
// dialog as the user sees it.
wxString dialog_message(wxDialog* dlg);

// Answers a wxMessageDialog with `id`, checking its message and (when given) its caption.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(int id, const wxString& message, std::optional<wxString> caption = std::nullopt)
        : id_(id), message_(message), caption_(std::move(caption)) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override;
    wxString GetDefaultDescription() const override;

private:
    int id_;
    wxString message_;
    std::optional<wxString> caption_;
};

// Runs every pending deferred call and event, as the event loop would between two user actions.
void pump_pending();

// Lets the toolkit deliver what the X server has queued (real keys, focus changes, mapped windows)
// until `done` or about `tenths` tenths of a second; returns `done()`.
template <class Done>
bool wait_for(Done done, int tenths = 50) {
    for (int i = 0; i < tenths * 10 && !done(); ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

}  // namespace pw_test

// Answers a wxTextEntryDialog: sets `value` and presses the button `id` (wxID_OK or wxID_CANCEL),
// checking its message and caption when they are given.
template <>
class wxExpectModal<wxTextEntryDialog> : public wxExpectModalBase<wxTextEntryDialog> {
public:
    explicit wxExpectModal(const wxString& value, int id = wxID_OK,
                           std::optional<wxString> message = std::nullopt,
                           std::optional<wxString> caption = std::nullopt)
        : value_(value), id_(id), message_(std::move(message)), caption_(std::move(caption)) {}

protected:
    int OnInvoked(wxTextEntryDialog* dlg) const override {
        if (message_) {
            EXPECT_EQ(pw_test::dialog_message(dlg).utf8_string(), message_->utf8_string());
        }
        if (caption_) {
            EXPECT_EQ(dlg->GetTitle().utf8_string(), caption_->utf8_string());
        }
        dlg->SetValue(value_);
        return id_;
    }

private:
    wxString value_;
    int id_;
    std::optional<wxString> message_;
    std::optional<wxString> caption_;
};

// Answers a wxSingleChoiceDialog: chooses row `row` and presses `id`, checking the message, the
// caption and the rows when they are given.
template <>
class wxExpectModal<wxSingleChoiceDialog> : public wxExpectModalBase<wxSingleChoiceDialog> {
public:
    explicit wxExpectModal(int row, int id = wxID_OK, std::optional<wxString> message = std::nullopt,
                           std::optional<wxString> caption = std::nullopt,
                           std::optional<std::vector<wxString>> rows = std::nullopt)
        : row_(row), id_(id), message_(std::move(message)), caption_(std::move(caption)),
          rows_(std::move(rows)) {}

protected:
    int OnInvoked(wxSingleChoiceDialog* dlg) const override {
        if (message_) {
            EXPECT_EQ(pw_test::dialog_message(dlg).utf8_string(), message_->utf8_string());
        }
        if (caption_) {
            EXPECT_EQ(dlg->GetTitle().utf8_string(), caption_->utf8_string());
        }
        if (rows_) {
            std::vector<std::string> shown, wanted;
            for (wxWindow* child : dlg->GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(child))
                    for (unsigned i = 0; i < list->GetCount(); ++i)
                        shown.push_back(list->GetString(i).utf8_string());
            for (const wxString& r : *rows_)
                wanted.push_back(r.utf8_string());
            EXPECT_EQ(shown, wanted);
        }
        if (id_ == wxID_OK)
            dlg->SetSelection(row_);
        return id_;
    }

private:
    int row_;
    int id_;
    std::optional<wxString> message_;
    std::optional<wxString> caption_;
    std::optional<std::vector<wxString>> rows_;
};
