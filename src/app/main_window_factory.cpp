/*
 * Installs the toolkit services first, then creates the main window without a parent.
 */
#include "app/main_window_factory.h"

#include "app/application.h"
#include "app/toolkit_services.h"

namespace pagewell::app {

wxFrame* create_main_window(const wxString& title) {
    install_toolkit_services();
    return new Application(nullptr, title);
}

}  // namespace pagewell::app
