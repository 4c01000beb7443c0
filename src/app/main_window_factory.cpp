#include "app/main_window_factory.h"

namespace pagewell::app {

wxFrame* create_main_window(const wxString& title) {
    return new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(720, 480));
}

}  // namespace pagewell::app
