#include <wx/wx.h>

class PagewellApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Pagewell"), wxDefaultPosition,
                                  wxSize(720, 480));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(PagewellApp);
