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
    auto menu = std::make_unique<wxMenu>();
    wxTextCtrl* field = notefield;
    auto add = [&](int id, const char* label, auto action) {
        const wxMenuItem* item = menu->Append(id, wxs(label));
        menu->Bind(wxEVT_MENU, action, item->GetId());
        return item->GetId();
    };

    add(wxID_UNDO, "Undo", [field](wxCommandEvent&) { field->Undo(); });
    menu->Enable(wxID_UNDO, field->CanUndo());
    add(wxID_REDO, "Redo", [field](wxCommandEvent&) { field->Redo(); });
    menu->Enable(wxID_REDO, field->CanRedo());
    menu->AppendSeparator();
    add(wxID_CUT, "Cut", [field](wxCommandEvent&) { field->Cut(); });
    add(wxID_COPY, "Copy", [field](wxCommandEvent&) { field->Copy(); });
    add(wxID_PASTE, "Paste", [field](wxCommandEvent&) { field->Paste(); });
    menu->AppendSeparator();
    add(wxID_SELECTALL, "Select All", [field](wxCommandEvent&) { field->SelectAll(); });
    menu->AppendSeparator();
    add(wxID_ANY, "Generate Password...", [this](wxCommandEvent& event) { on_generate_password(event); });
    return menu;
}

}  // namespace pagewell::app
