#pragma once

// A pop-up menu as the user sees it, and choosing one of its rows as the user does: tests record
// menus instead of showing them, since a shown menu waits for the user.

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <ostream>
#include <string>
#include <vector>

namespace pw_test {

// One row of a menu; a separator has the label "-".
struct MenuRow {
    std::string label;
    bool enabled;
    bool operator==(const MenuRow&) const = default;
};

inline std::vector<MenuRow> menu_rows(const wxMenu& menu) {
    std::vector<MenuRow> rows;
    for (const wxMenuItem* item : menu.GetMenuItems())
        rows.push_back(item->IsSeparator() ? MenuRow{"-", true}
                                           : MenuRow{item->GetItemLabel().utf8_string(), item->IsEnabled()});
    return rows;
}

// The identifier of the menu's row `label`; a failure of the test when there is none.
inline int menu_row_id(const wxMenu& menu, const std::string& label) {
    for (const wxMenuItem* item : menu.GetMenuItems())
        if (item->GetItemLabel().utf8_string() == label)
            return item->GetId();
    ADD_FAILURE() << "no menu row " << label;
    return wxID_NONE;
}

inline std::ostream& operator<<(std::ostream& out, const MenuRow& row) {
    return out << '{' << row.label << (row.enabled ? "" : " (disabled)") << '}';
}

// Sends the row's command to the menu, as the toolkit does when the user picks it. A disabled or
// missing row fails the test, since the user could not pick it.
inline void choose_menu_row(wxMenu& menu, const std::string& label) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator() || item->GetItemLabel().utf8_string() != label)
            continue;
        if (!item->IsEnabled()) {
            ADD_FAILURE() << "the menu row " << label << " is disabled";
            return;
        }
        wxCommandEvent chosen(wxEVT_MENU, item->GetId());
        chosen.SetEventObject(&menu);
        menu.ProcessEvent(chosen);
        return;
    }
    ADD_FAILURE() << "no menu row " << label;
}

}  // namespace pw_test
