// The notes program's start-up with its real main window, which opens a note and types into it
// once the event loop runs, then goes on running until it is ended from outside.
//
//   draft_probe <program folder> <note id> <text>

#include "app/application.h"
#include "app/main_window_factory.h"
#include "app/settings.h"
#include "app/startup.h"

#include <wx/textctrl.h>

#include <cstdint>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    pagewell::app::BuildSettings build;
    build.source_dir = argv[1];
    const std::int64_t note_id = std::stoll(argv[2]);
    const std::string text = argv[3];
    const pagewell::app::MainWindowFactory factory = [&](const wxString& title) -> wxFrame* {
        auto* window = static_cast<pagewell::app::Application*>(pagewell::app::create_main_window(title));
        window->CallAfter([window, note_id, text] {
            window->open_note(note_id, true);
            window->notefield->SetInsertionPointEnd();
            window->notefield->WriteText(wxString::FromUTF8(text));
        });
        return window;
    };
    return pagewell::app::run_startup(build, factory, 1, argv);
}
