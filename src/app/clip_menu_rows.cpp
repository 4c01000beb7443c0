// The clipboard rows of the tree's and the note list's pop-up menus, so that both read and act
// alike. The keys named after the tabs belong to the controls' own key handling.

#include "app/application.h"

#include "app/popup_menu.h"

namespace pagewell::app {

void Application::append_clip_items(wxMenu& menu, const std::string& kind) {
    append_menu_row(menu, "Cut\tCtrl+X", [this, kind](wxCommandEvent&) { clip("cut", kind); });
    append_menu_row(menu, "Copy\tCtrl+C", [this, kind](wxCommandEvent&) { clip("copy", kind); });
    append_paste_item(menu);
}

void Application::append_paste_item(wxMenu& menu) {
    wxMenuItem* paste_row = append_menu_row(menu, "Paste\tCtrl+V", [this](wxCommandEvent&) { paste(); });
    // Asked once: what reaches the clipboard while the menu is open does not change the row.
    paste_row->Enable(can_paste());
}

}  // namespace pagewell::app
