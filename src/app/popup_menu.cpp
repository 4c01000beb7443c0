/*
 * Builds menu rows that carry their own commands and shows the finished menu.
 */
#include "app/popup_menu.h"

#include "app/application.h"
#include "app/wx_text.h"

#include <utility>

namespace pagewell::app {

wxMenuItem* append_menu_row(wxMenu& menu, const std::string& label, std::function<void(wxCommandEvent&)> run) {
    wxMenuItem* item = menu.Append(wxID_ANY, wxs(label));
    // Append has replaced wxID_ANY with a real id by now, which the binding needs.
    menu.Bind(wxEVT_MENU, std::move(run), item->GetId());
    return item;
}

void show_at_pointer(Application& window, wxMenu& menu) {
    if (window.show_popup)
        window.show_popup(window, menu, wxDefaultPosition);
    else
        window.PopupMenu(&menu);
}

}  // namespace pagewell::app
