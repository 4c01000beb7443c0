// The checklist's pop-up menu. Every row runs its command only after the menu has closed, reading
// the list as it is then: a rename started while the menu is still up would lose its editor.

#include "app/application.h"

#include "app/wx_text.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace pagewell::app {

void Application::on_checklist_context_menu(wxContextMenuEvent& /*event*/) {
    const std::unique_ptr<wxMenu> menu = make_checklist_context_menu();
    // At the pointer, from the keyboard too.
    if (show_popup)
        show_popup(*this, *menu, wxDefaultPosition);
    else
        PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> Application::make_checklist_context_menu() {
    const long index = checklist->GetFirstSelected();
    const long count = checklist->GetItemCount();
    const std::vector<store::ChecklistItem> items = checklist_items();
    const bool any_checked =
        std::any_of(items.begin(), items.end(), [](const store::ChecklistItem& item) { return item.checked; });

    auto menu = std::make_unique<wxMenu>();
    const auto add = [&](const char* label, bool enabled, std::function<void()> command) {
        wxMenuItem* item = menu->Append(wxID_ANY, wxs(label));
        item->Enable(enabled);
        menu->Bind(
            wxEVT_MENU, [this, command = std::move(command)](wxCommandEvent&) { CallAfter(command); },
            item->GetId());
    };
    add("Add item", true, [this] { newitemfield->SetFocus(); });
    add("Rename\tF2", index != -1, [this] { edit_checklist_item(); });
    add("Delete\tDel", index != -1, [this] { delete_checklist_item(); });
    add("Move up\tCtrl+Up", index > 0, [this] { move_checklist_item(-1); });
    add("Move down\tCtrl+Down", index != -1 && index < count - 1, [this] { move_checklist_item(1); });
    menu->AppendSeparator();
    add("Remove checked items", any_checked, [this] { remove_checked_items(); });
    add("Uncheck all", any_checked, [this] { uncheck_all_items(); });
    return menu;
}

}  // namespace pagewell::app
