#pragma once

// Driving the search dialog as a user does (typing, Enter, buttons, rows), and answering it when
// the search command shows it modally.

#include "app/search_dialog.h"
#include "app/wx_text.h"
#include "support/gui_harness.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pw_app_test {

using pagewell::app::SearchDialog;

inline void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Types the query and presses Enter in the field.
inline void search_by_enter(SearchDialog& dialog, const std::string& query) {
    dialog.query_ctrl->ChangeValue(pagewell::app::wxs(query));
    wxCommandEvent event(wxEVT_TEXT_ENTER, dialog.query_ctrl->GetId());
    event.SetEventObject(dialog.query_ctrl);
    event.SetString(dialog.query_ctrl->GetValue());
    dialog.query_ctrl->ProcessWindowEvent(event);
}

inline void search_by_button(SearchDialog& dialog, const std::string& query) {
    dialog.query_ctrl->ChangeValue(pagewell::app::wxs(query));
    click(dialog.search_button);
}

// Selecting a row from code raises the list's selection event, as a click does.
inline void select_row(SearchDialog& dialog, long row) {
    dialog.result_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// A double click or Enter on the row.
inline void activate_row(SearchDialog& dialog, long row) {
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, dialog.result_list->GetId());
    event.SetEventObject(dialog.result_list);
    event.SetIndex(row);
    dialog.result_list->ProcessWindowEvent(event);
}

inline std::vector<long> selected_rows(SearchDialog& dialog) {
    std::vector<long> rows;
    for (long i = dialog.result_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = dialog.result_list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(i);
    return rows;
}

inline std::string status_line(SearchDialog& dialog) { return dialog.status_label->GetLabel().utf8_string(); }

}  // namespace pw_app_test

// Answers the search dialog: `use` drives it as the user would, and the dialog ends with what it
// decided itself (OK only through its Open handling), or Cancel when it decided nothing, as
// Escape, Close or the close box would end it.
template <>
class wxExpectModal<pagewell::app::SearchDialog> : public wxExpectModalBase<pagewell::app::SearchDialog> {
public:
    explicit wxExpectModal(std::function<void(pagewell::app::SearchDialog&)> use) : use_(std::move(use)) {}

protected:
    int OnInvoked(pagewell::app::SearchDialog* dlg) const override {
        use_(*dlg);
        return dlg->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
    }

    wxString GetDefaultDescription() const override { return wxString::FromUTF8("the search dialog"); }

private:
    std::function<void(pagewell::app::SearchDialog&)> use_;
};
