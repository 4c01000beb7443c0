// A second copy of the notes program for clipboard tests: its real main window over the program
// folder that the test gives, never shown (a shown window could take the keyboard from tests that
// type on the same display). Once the event loop runs it selects the directory, cuts every note
// listed there, writes the status text into the signal file and keeps running, serving the
// clipboard, until it is ended from outside.
//
//   clipboard_probe <program folder> <directory id> <signal file>

#include "app/application.h"
#include "app/main_window_factory.h"
#include "app/pagewell_app.h"
#include "app/settings.h"
#include "app/startup_core.h"
#include "app/wx_text.h"

#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    namespace app = pagewell::app;
    app::BuildSettings build;
    build.source_dir = argv[1];
    const std::int64_t directory_id = std::stoll(argv[2]);
    const std::string signal_file = argv[3];
    if (auto status = app::start_before_toolkit(build, app::read_pagewell_env(), std::cerr))
        return *status;

    wxApp::SetInstance(new app::PagewellApp());
    int toolkit_argc = 1;
    char* toolkit_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(toolkit_argc, toolkit_argv) || !wxTheApp->CallOnInit())
        return 1;
    auto* window = static_cast<app::Application*>(
        app::create_main_window(app::wxs(app::app_title(app::settings().APP_ENV))));
    window->CallAfter([window, directory_id, signal_file] {
        window->notetree->SelectItem(window->category_items.at(directory_id));
        for (long row = 0; row < window->notelist->GetItemCount(); ++row)
            window->notelist->Select(row);
        window->clip("cut", "notes");
        std::ofstream(signal_file) << window->GetStatusBar()->GetStatusText().utf8_string();
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
