// The keyboard focus never stays on a control that a command hid: the window would hold no focus
// at all and its shortcuts would do nothing until Tab is pressed.

#include "app/application.h"

#include <wx/panel.h>
#include <wx/treectrl.h>

namespace pagewell::app {

namespace {

// Whether `control` and every window between it and `top` are shown.
bool shown_within(const wxWindow* control, const wxWindow* top) {
    const wxWindow* at = control;
    for (; at && at != top; at = at->GetParent())
        if (!at->IsShown())
            return false;
    return at == top;
}

}  // namespace

void Application::keep_focus_on_shown_control() {
    // While a dialog is up, or just after it closed, the toolkit reports no focus in this window;
    // the control that last had it is the one the window gives it back to.
    wxWindow* holder = wxWindow::FindFocus();
    if (!holder || wxGetTopLevelParent(holder) != this)
        holder = last_focused.get();
    // Windows hands the focus of a control that was hidden to the panel around it, where no key
    // does anything: the panel holds it for nobody.
    if (holder && holder != panel && shown_within(holder, this))
        return;
    if (notelist->GetItemCount() > 0)
        notelist->SetFocus();
    else
        notetree->SetFocus();
}

void Application::on_child_focus(wxChildFocusEvent& event) {
    last_focused = event.GetWindow();
    event.Skip();
}

}  // namespace pagewell::app
