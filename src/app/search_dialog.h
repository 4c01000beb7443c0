#pragma once

// The search dialog: a query field, the hits of the last search with their folder and a preview,
// and an Open button that hands one hit back to the caller. The dialog only finds and chooses;
// the main window acts on the chosen hit after the dialog is gone.

#include "store/search.h"

#include <wx/dialog.h>

#include <optional>
#include <vector>

class wxButton;
class wxCommandEvent;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

namespace pagewell::app {

class SearchDialog : public wxDialog {
public:
    explicit SearchDialog(wxWindow* parent);

    void on_search(wxCommandEvent& event);
    void on_result_selected(wxListEvent& event);
    // Ends the dialog with wxID_OK when a hit is chosen; the only way the dialog says OK.
    void on_open(wxCommandEvent& event);

    const std::optional<store::SearchResult>& get_selected_result() const { return selected_result; }

    // Row i of result_list shows results[i]; the rows carry no data of their own.
    std::vector<store::SearchResult> results;
    std::optional<store::SearchResult> selected_result;
    wxTextCtrl* query_ctrl = nullptr;
    wxButton* search_button = nullptr;
    wxListCtrl* result_list = nullptr;
    wxStaticText* status_label = nullptr;
    wxButton* open_button = nullptr;

private:
    void _size_columns();
    void choose(std::size_t index);
    // Ends a modal run; a dialog driven without one (a test's) keeps the code and is hidden.
    void finish(int code);
};

}  // namespace pagewell::app
