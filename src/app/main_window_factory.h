#pragma once

#include <wx/frame.h>
#include <wx/string.h>

namespace pagewell::app {

// Creates the program's main window, not yet shown, with `title` as its title base. Whatever it
// throws ends start-up with exit status 1.
wxFrame* create_main_window(const wxString& title);

}  // namespace pagewell::app
