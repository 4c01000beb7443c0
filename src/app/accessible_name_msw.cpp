// The Windows corner of the accessible name: a window name does not reach MSAA, so the control
// gets an accessible object that answers its name and leaves everything else (role, value, state)
// to the system's standard object of the control.

#include "app/toolkit_services.h"

#include "app/wx_text.h"

#include <wx/access.h>
#include <wx/window.h>

namespace pagewell::app {

namespace {

#if wxUSE_ACCESSIBILITY
class NamedAccessible : public wxAccessible {
public:
    NamedAccessible(wxWindow* control, const wxString& name) : wxAccessible(control), name_(name) {}

    wxAccStatus GetName(int child_id, wxString* name) override {
        if (child_id != wxACC_SELF)
            return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }

private:
    wxString name_;
};
#endif

}  // namespace

void set_accessible_name(wxWindow& control, const std::string& name) {
    control.SetName(wxs(name));
#if wxUSE_ACCESSIBILITY
    // The control owns it.
    control.SetAccessible(new NamedAccessible(&control, wxs(name)));
#endif
}

}  // namespace pagewell::app
