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
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/textdlg.h>

#include <functional>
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

// wxYield, within an active event loop where none runs: without one, wxMSW's yield only peeks
// at the first queued message and hands on nothing, so a posted WM_SIZE at the head of the queue
// would hold back every key, click and focus change behind it.
void yield_to_queued();

// Shows `window`, `height` pixels high, low in the screen's left corner, clear of the centre where
// the windows of other test programs open: without a window manager the keyboard follows the
// pointer to whatever lies on top there. Tests that type take the focus lock, so the corner is
// theirs alone.
void show_clear_of_others(wxTopLevelWindow* window, int height);

// Lets the toolkit deliver what the X server has queued (real keys, focus changes, mapped windows)
// until `done` or about `tenths` tenths of a second; returns `done()`.
template <class Done>
bool wait_for(Done done, int tenths = 50) {
    for (int i = 0; i < tenths * 10 && !done(); ++i) {
        yield_to_queued();
        wxMilliSleep(10);
    }
    return done();
}

// How a file dialog was made: its message (the title), the file name it suggests, its wildcard,
// its style, the file type (filter index) it starts on and the folder it opens in.
struct FileDialogShape {
    FileDialogShape(wxString message, wxString filename, wxString wildcard, long style, int filter_index,
                    wxString directory = wxString())
        : message(std::move(message)), filename(std::move(filename)), wildcard(std::move(wildcard)), style(style),
          filter_index(filter_index), directory(std::move(directory)) {}

    wxString message;
    wxString filename;
    wxString wildcard;
    long style;
    int filter_index;
    wxString directory;
};

// Answers a wxFileDialog as the user does: chooses the file type `filter_index` (when given)
// and the path, then presses `id` (nothing is chosen for another button). Checks how the dialog
// was made when a shape is given. wx's own expectation sets no file type, and on wxGTK its path
// is read back only after the native chooser has taken it in; this one waits for that.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog> {
public:
    explicit ExpectFileDialog(int id, const wxString& path = wxString(), std::optional<int> filter_index = std::nullopt)
        : id_(id), path_(path), filter_index_(filter_index) {}

    ExpectFileDialog Shaped(FileDialogShape shape) const {
        ExpectFileDialog e(*this);
        e.shape_ = std::move(shape);
        return e;
    }

    // `use` gets the dialog's customize hook (nullptr when it has none) before the answer, in
    // place of the user's use of the extra controls: wxGTK makes those only once the dialog is
    // really shown, which an answered dialog never is.
    ExpectFileDialog WithCustomizeHook(std::function<void(wxFileDialogCustomizeHook*)> use) const {
        ExpectFileDialog e(*this);
        e.use_hook_ = std::move(use);
        return e;
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override;
    wxString GetDefaultDescription() const override;

private:
    int id_;
    wxString path_;
    std::optional<int> filter_index_;
    std::optional<FileDialogShape> shape_;
    std::function<void(wxFileDialogCustomizeHook*)> use_hook_;
};

// The hook a file dialog was given with SetCustomizeHook; nullptr when none.
wxFileDialogCustomizeHook* customize_hook_of(wxFileDialogBase& dialog);

}  // namespace pw_test

// Answers a wxDirDialog: chooses `path` and presses `id`, checking its message and style when
// they are given.
template <>
class wxExpectModal<wxDirDialog> : public wxExpectModalBase<wxDirDialog> {
public:
    explicit wxExpectModal(const wxString& path, int id = wxID_OK, std::optional<wxString> message = std::nullopt,
                           std::optional<long> style = std::nullopt)
        : path_(path), id_(id), message_(std::move(message)), style_(style) {}

protected:
    int OnInvoked(wxDirDialog* dlg) const override {
        if (message_) {
            EXPECT_EQ(dlg->GetMessage().utf8_string(), message_->utf8_string());
        }
        if (style_) {
            EXPECT_EQ(dlg->GetWindowStyle(), *style_);
        }
        if (id_ == wxID_OK) {
            dlg->SetPath(path_);
            // wxGTK's SetPath moves only the native chooser, which hands its folder to GetPath
            // when the user accepts it.
            dlg->wxDirDialogBase::SetPath(path_);
        }
        return id_;
    }

private:
    wxString path_;
    int id_;
    std::optional<wxString> message_;
    std::optional<long> style_;
};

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
