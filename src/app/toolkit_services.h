#pragma once

#include <string>

class wxWindow;

namespace pagewell::app {

// Gives the portable layer what only the toolkit can do: playing sound files and, where the
// operating system offers no direct call, the beep and emptying the clipboard. The program calls
// it once before its window exists; tests register their own recorders instead.
void install_toolkit_services();

// Names `control` for screen readers. A window name alone reaches no accessibility interface, so
// the name is also what the system's interface reports: the ATK object of the widget that takes
// the focus on GTK, an accessible object of the control's own on Windows.
void set_accessible_name(wxWindow& control, const std::string& name);

}  // namespace pagewell::app
