// The toolkit's floor for the start-up benchmark: a bare wxWidgets frame of the main window's size,
// shown, the process ended at the frame's first idle event exactly as the start-up probe ends.

#include <wx/app.h>
#include <wx/frame.h>

#include <cstdlib>

namespace {

class BareFrameApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Bare frame"), wxDefaultPosition, wxSize(720, 480));
        frame->Bind(wxEVT_IDLE, [](wxIdleEvent&) { std::_Exit(0); });
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareFrameApp);
