#pragma once

namespace pagewell::app {

// Gives the portable layer what only the toolkit can do: playing sound files and, where the
// operating system offers no direct call, the beep and emptying the clipboard. The program calls
// it once before its window exists; tests register their own recorders instead.
void install_toolkit_services();

}  // namespace pagewell::app
