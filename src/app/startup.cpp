/*
 * Keeps the toolkit's whole life inside one stack object, so leaving the scope shuts it down after
 * the event loop and after an exception alike. The steps before the toolkit must succeed first,
 * because the window title is built from the fixed settings and later failures go to the log.
 */
#include "app/startup.h"

#include "logging/logging.h"
#include "app/pagewell_app.h"
#include "app/startup_core.h"
#include "platform/platform.h"

#include <wx/init.h>

#include <iostream>
#include <stdexcept>

namespace pagewell::app {

namespace {

// Undoes wxEntryStart, also when the window could not be made.
class ToolkitSession {
public:
    explicit ToolkitSession(char* program_name) {
        // Set before wxEntryStart, which would otherwise look for an application object of its own
        // making; wxEntryCleanup deletes this one.
        wxApp::SetInstance(new PagewellApp());
        // The program reads no arguments of its own and gives none to the toolkit.
        char* argv[] = {program_name, nullptr};
        int argc = program_name ? 1 : 0;
        if (!wxEntryStart(argc, argv))
            throw std::runtime_error("The GUI toolkit could not start.");
    }
    ~ToolkitSession() {
        // OnExit answers only a successful OnInit; after a failed one, wxEntryCleanup runs alone.
        if (initialised_ && wxTheApp)
            wxTheApp->OnExit();
        wxEntryCleanup();
    }
    void initialise() {
        if (!wxTheApp->CallOnInit())
            throw std::runtime_error("The GUI toolkit could not start.");
        initialised_ = true;
    }
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;

private:
    bool initialised_ = false;
};

void run_toolkit(const MainWindowFactory& create_window, char* program_name) {
    ToolkitSession session(program_name);
    session.initialise();
    wxFrame* window = create_window(wxString::FromUTF8(app_title(settings().APP_ENV)));
    window->Show();
    wxTheApp->OnRun();
}

}  // namespace

int run_startup(const BuildSettings& build, const MainWindowFactory& create_window, int argc, char** argv) {
    platform::keep_freed_memory_for_reuse();
    if (auto status = start_before_toolkit(build, read_pagewell_env(), std::cerr))
        return *status;
    try {
        run_toolkit(create_window, argc > 0 ? argv[0] : nullptr);
    } catch (...) {
        // Unwinding has already destroyed the session here, so the toolkit is down before the
        // error is logged.
        logging::log_current_uncaught();
        return 1;
    }
    return 0;
}

}  // namespace pagewell::app
