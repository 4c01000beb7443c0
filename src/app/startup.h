#pragma once

// The program's start-up sequence, from the first step to the end of the event loop.

#include "app/settings.h"

#include <wx/frame.h>
#include <wx/string.h>

#include <functional>

namespace pagewell::app {

using MainWindowFactory = std::function<wxFrame*(const wxString& title)>;

// Runs the program built as `build`: the steps before the toolkit (start_before_toolkit, with
// PAGEWELL_ENV from the environment and messages on the standard error stream), then the toolkit
// with a PagewellApp, the main window made by `create_window`, shown, and the event loop until the
// window is destroyed. Returns the process's exit status: 0 after the loop; 1 when start-up ends
// early, the toolkit cannot start or the window cannot be made (logged as "Uncaught exception").
// Command-line arguments other than the program's own name are not read.
int run_startup(const BuildSettings& build, const MainWindowFactory& create_window, int argc, char** argv);

}  // namespace pagewell::app
