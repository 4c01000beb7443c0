// The notes program as a release build (version 1.0.1) with its real start-up and main window,
// whose program folder is the folder it was copied into. Once its event loop runs it points the
// window's service client at the address it is given and checks for updates as the menu does; the
// update dialog is answered with "&Download and install".
//
//   Pagewell <service base address>
//
// Any other dialog means the update went wrong: its text goes to "probe-dialogs.txt" in the
// working folder and the program ends, so that the test never waits for a user.

#include "app/application.h"
#include "app/main_window_factory.h"
#include "app/settings.h"
#include "app/startup.h"
#include "service/client.h"
#include "updates/updater.h"
#include "updates/window/update_dialog.h"

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <fstream>
#include <string>

namespace {

std::string service_address;

class AnswerTheUpdateDialog : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<pagewell::updates::UpdateDialog*>(dialog))
            return wxID_OK;
        wxString text = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            text = box->GetMessage();
        std::ofstream("probe-dialogs.txt", std::ios::app) << text.utf8_string() << "\n";
        wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

wxFrame* window_that_checks(const wxString& title) {
    wxFrame* frame = pagewell::app::create_main_window(title);
    auto* window = static_cast<pagewell::app::Application*>(frame);
    window->CallAfter([window] {
        window->updater->apiClient()->configure_environment(std::nullopt, service_address);
        window->check_for_update(false);
    });
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    service_address = argv[1];
    static AnswerTheUpdateDialog answers;
    answers.Register();
    pagewell::app::BuildSettings build;
    build.compiled = true;
    build.env = "test";
    build.version = "1.0.1";
    return pagewell::app::run_startup(build, window_that_checks, 1, argv);
}
