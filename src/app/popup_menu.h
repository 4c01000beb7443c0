#pragma once

// Building and showing the pop-up menus of the tree and the note list.

#include <wx/menu.h>

#include <functional>
#include <string>

namespace pagewell::app {

class Application;

// Appends a row under a number the toolkit picks and binds it on the menu itself, so the command
// goes with the menu and no other handler of the window sees the row's number.
wxMenuItem* append_menu_row(wxMenu& menu, const std::string& label, std::function<void(wxCommandEvent&)> run);

// Shows the menu from the main window at the mouse pointer and returns once it has closed, a
// chosen row's command having run by then.
void show_at_pointer(Application& window, wxMenu& menu);

}  // namespace pagewell::app
