// The editor's pop-up menu: the control's editing commands and the password generator, at the
// pointer for a mouse request and below the caret for a keyboard one.

#include "app/application.h"

#include "app/wx_text.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

namespace pagewell::app {

void Application::on_edit_context_menu(wxContextMenuEvent& event) {
    // Not passed on: the control's own menu would follow ours.
    show_edit_context_menu(event.GetPosition());
}

void Application::show_edit_context_menu(const wxPoint& screen_pos) {
    const std::unique_ptr<wxMenu> menu = make_edit_context_menu();
    const wxPoint point = edit_context_menu_point(screen_pos);
    if (show_popup)
        show_popup(*notefield, *menu, point);
    else
        notefield->PopupMenu(menu.get(), point);
}

wxPoint Application::edit_context_menu_point(const wxPoint& screen_pos) const {
    if (screen_pos != wxDefaultPosition)
        return notefield->ScreenToClient(screen_pos);
    wxPoint point = notefield->PositionToCoords(notefield->GetInsertionPoint());
    if (point == wxDefaultPosition)
        point = wxPoint(0, 0);
    // Below the caret's line rather than over it, where it would hide the text being edited.
    point.y += notefield->GetFont().GetPointSize() * 2;
    return point;
}

std::unique_ptr<wxMenu> Application::make_edit_context_menu() {
    // Identifiers of our own, never the standard ones: over the text control the toolkit would
    // grey Cut and Copy without a selection (and Paste by what the clipboard holds) and show the
    // standard rows' shortcuts, where these rows stay enabled and show no shortcut.
    auto menu = std::make_unique<wxMenu>();
    wxTextCtrl* field = notefield;
    auto add = [&](const char* label, bool enabled, auto action) {
        wxMenuItem* item = menu->Append(wxID_ANY, wxs(label));
        item->Enable(enabled);
        menu->Bind(wxEVT_MENU, action, item->GetId());
    };

    add("Undo", field->CanUndo(), [field](wxCommandEvent&) { field->Undo(); });
    add("Redo", field->CanRedo(), [field](wxCommandEvent&) { field->Redo(); });
    menu->AppendSeparator();
    add("Cut", true, [field](wxCommandEvent&) { field->Cut(); });
    add("Copy", true, [field](wxCommandEvent&) { field->Copy(); });
    add("Paste", true, [field](wxCommandEvent&) { field->Paste(); });
    menu->AppendSeparator();
    add("Select All", true, [field](wxCommandEvent&) { field->SelectAll(); });
    menu->AppendSeparator();
    add("Generate Password...", true, [this](wxCommandEvent& event) { on_generate_password(event); });
    return menu;
}

}  // namespace pagewell::app
