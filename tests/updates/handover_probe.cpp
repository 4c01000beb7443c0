// The notes program with its real main window over a program folder that the test gives (a
// development build whose "source folder" is that folder), which, once its event loop runs, takes a
// download as finished and hands over to the installer as the window does.
//
//   handover_probe <program folder> <state file> [<text>]
//
// With a text, a note holding it is opened first and the text copied from the editor to the
// clipboard, as the user copies it just before choosing to install.
// The state file gets "pid <id>" at the start and, when the logging is shut down (the last act
// before the process ends), whether the database was closed then. A dialog that would wait for the
// user is answered at once and written to the standard error stream.

#include "app/application.h"
#include "app/main_window_factory.h"
#include "app/settings.h"
#include "app/startup.h"
#include "logging/logging.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/notes.h"
#include "updates/update_flags.h"

#include <spdlog/sinks/base_sink.h>

#include <wx/modalhook.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::string state_file;
std::string copied_text;

void append_state(const std::string& line) {
    std::ofstream out(pagewell::platform::path_from_utf8(state_file), std::ios::app);
    out << line << "\n";
}

// Writes the database's state when the logging is flushed for the last time.
class DatabaseStateAtShutdown : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg&) override {}
    void flush_() override {
        append_state(pagewell::store::database().is_closed() ? "database closed" : "database open");
    }
};

class AnswerEveryDialog : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        std::fprintf(stderr, "dialog: %s\n", dialog->GetTitle().utf8_string().c_str());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

wxFrame* window_that_hands_over(const wxString& title) {
    wxFrame* frame = pagewell::app::create_main_window(title);
    auto* window = static_cast<pagewell::app::Application*>(frame);
    window->CallAfter([window] {
        append_state("pid " + std::to_string(pagewell::platform::current_process_id()));
        pagewell::logging::root()->sinks().push_back(std::make_shared<DatabaseStateAtShutdown>());
        if (!copied_text.empty()) {
            window->open_note(pagewell::store::create_note("Copied", copied_text, 1).id);
            window->notefield->SelectAll();
            window->notefield->Copy();
        }
        window->update_progress = new wxProgressDialog(wxString::FromUTF8("Downloading update"),
                                                       wxString::FromUTF8("Downloading Pagewell 1.2.0..."), 100,
                                                       window, wxPD_APP_MODAL | wxPD_CAN_ABORT);
        window->on_update_downloaded(pagewell::updates::UpdateFlags::SUCCESSFUL);
        // Still here: the hand-over failed.
        append_state("hand-over returned");
        window->Close(true);
    });
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    state_file = argv[2];
    if (argc > 3)
        copied_text = argv[3];
    static AnswerEveryDialog answers;
    answers.Register();
    pagewell::app::BuildSettings build;
    build.source_dir = argv[1];
    return pagewell::app::run_startup(build, window_that_hands_over, 1, argv);
}
