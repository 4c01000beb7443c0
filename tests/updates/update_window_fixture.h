#pragma once

// The main window with its service client pointed at the fake service, a way to let every update
// check end and its result arrive, and answers for the update's message boxes and dialog.

#include "editor/editor_fixture.h"

#include "app/settings.h"
#include "service/client.h"
#include "support/fake_service.h"
#include "support/gui_harness.h"
#include "updates/updater.h"
#include "updates/window/update_dialog.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#ifdef __WXMSW__
#include <wx/msw/wrapcctl.h>
#endif

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace pw_update_test {

namespace fs = std::filesystem;
using pagewell::updates::UpdateDialog;

// Answers a message box with an OK button: checks its text, caption and icon.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(std::string message, std::string caption, long icon)
        : message_(std::move(message)), caption_(std::move(caption)), icon_(icon) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), message_);
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | icon_);
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return wxString::FromUTF8("box \"" + message_ + "\""); }

private:
    std::string message_;
    std::string caption_;
    long icon_;
};

// A box of the update check, and an error box of the window.
inline ExpectBox ExpectUpdatesBox(std::string message) {
    return ExpectBox(std::move(message), "Updates", wxICON_INFORMATION);
}
inline ExpectBox ExpectErrorBox(std::string message) {
    return ExpectBox(std::move(message), "Error", wxICON_ERROR);
}

// Answers the update dialog: `look` inspects it, then it closes with what `answer` gives.
class ExpectUpdateDialog : public wxExpectModalBase<UpdateDialog, ExpectUpdateDialog> {
public:
    explicit ExpectUpdateDialog(std::function<int(UpdateDialog&)> answer) : answer_(std::move(answer)) {}

protected:
    int OnInvoked(UpdateDialog* dlg) const override { return answer_(*dlg); }
    wxString GetDefaultDescription() const override { return wxString::FromUTF8("update dialog"); }

private:
    std::function<int(UpdateDialog&)> answer_;
};

// The wxPD_ style a progress dialog was made with.
inline int progress_style_of(wxGenericProgressDialog& dialog) {
    // The style is kept to the dialog and its kind; a member pointer formed in a derived class reads it.
    struct Reader : wxGenericProgressDialog {
        static int (wxGenericProgressDialog::*member())() const { return &Reader::GetPDStyle; }
    };
    return (dialog.*Reader::member())();
}

inline std::string label_of(wxWindow* window) {
    return window ? window->GetLabel().utf8_string() : std::string("(none)");
}

class UpdateWindowTest : public pw_editor_test::EditorTest {
protected:
    // The window, its service client at the fake service.
    pagewell::app::Application* open_window() {
        open();
        window->updater->apiClient()->configure_environment(std::nullopt, service.base_url());
        return window;
    }

    // The settings of a release build of version 1.0.1, from now on (the window is already built,
    // so it made no check of its own).
    void as_release_build() {
        pagewell::app::BuildSettings build;
        build.compiled = true;
        build.env = "test";
        build.version = "1.0.1";
        build.source_dir = pagewell::platform::path_to_utf8(dir.path());
        auto settings = pagewell::app::make_settings(build, "test");
        settings.app_dir = dir.path();
        pagewell::app::fix_settings(settings);
    }

    void answer_update(nlohmann::json info) {
        service.on("/api/update/", pw_test::Reply::json({{"status", "OK"}, {"info", std::move(info)}}));
    }

    // Lets every check thread end, then runs the deferred calls they left, as the event loop would.
    void finish_checks() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{30};
        while (window->updater->running_checks() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        EXPECT_EQ(window->updater->running_checks(), 0u) << "a check still runs";
        pw_test::pump_pending();
    }

    // A progress dialog as a started download has it.
    void show_progress() {
        window->update_progress = new wxProgressDialog(wxString::FromUTF8("Downloading update"),
                                                       wxString::FromUTF8("Downloading Pagewell 1.2.0..."), 100,
                                                       window, wxPD_APP_MODAL | wxPD_CAN_ABORT);
    }

    bool database_open() const { return !pagewell::store::database().is_closed(); }

    // The address of the update archive at the fake service.
    std::string archive_url() const { return service.base_url() + "files/update.zip"; }

    // A check that finds version 1.2.0 at archive_url(), answered with "&Download and install".
    void accept_update() {
        answer_update({{"main_app_last_version", "1.2.0"}, {"main_app_url", archive_url()}});
        wxTEST_DIALOG(
            {
                window->check_for_update(false);
                finish_checks();
            },
            ExpectUpdateDialog([](UpdateDialog&) { return wxID_OK; }));
    }

    // Waits for the download thread's end, then runs what it left for the window.
    void finish_download() {
        EXPECT_TRUE(window->updater->download_completed());
        pw_test::pump_pending();
    }

    // Presses the progress dialog's Cancel button.
    void press_cancel() {
#ifdef __WXMSW__
        // The dialog is the system's task dialog, run by a thread of its own, with no button of the
        // toolkit to press: it is told to click its Cancel button, the way a user's click or Esc
        // reaches it. The call returns once the dialog has taken the press.
        const auto dialog = static_cast<HWND>(window->update_progress->GetHandle());
        ASSERT_NE(dialog, nullptr);
        ::SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
#else
        auto* button = dynamic_cast<wxButton*>(window->update_progress->FindWindow(wxID_CANCEL));
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
#endif
    }

    pw_test::FakeService service;
    // An active loop, as the program's main loop is: a progress dialog then makes no loop of its
    // own, which it would take with it when it went in the middle of a yield.
    wxEventLoop main_loop;
    wxEventLoopActivator main_loop_active{&main_loop};
};

}  // namespace pw_update_test
