#include "app/search_dialog.h"

#include "app/wx_text.h"
#include "store/names.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <string>

namespace pagewell::app {

namespace {

enum Column { NOTE_COLUMN = 0, FOLDER_COLUMN = 1, PREVIEW_COLUMN = 2 };

const char* const EMPTY_QUERY_TEXT = "Enter a search term.";

}  // namespace

SearchDialog::SearchDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxs("Search notes"), wxDefaultPosition, wxSize(680, 420)) {
    // Creation order is the Tab order.
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* search_row = new wxBoxSizer(wxHORIZONTAL);
    query_ctrl = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    // The store holds only saved text; the hint says so before anyone wonders.
    query_ctrl->SetHint(wxs("Search note titles and saved content"));
    search_row->Add(query_ctrl, 1, wxRIGHT, 8);
    search_button = new wxButton(panel, wxID_ANY, wxs("Search"));
    search_row->Add(search_button, 0);
    sizer->Add(search_row, 0, wxEXPAND | wxALL, 10);

    result_list = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    result_list->InsertColumn(NOTE_COLUMN, wxs("Note"));
    result_list->InsertColumn(FOLDER_COLUMN, wxs("Folder"));
    result_list->InsertColumn(PREVIEW_COLUMN, wxs("Preview"));
    sizer->Add(result_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    status_label = new wxStaticText(panel, wxID_ANY, wxs(EMPTY_QUERY_TEXT));
    sizer->Add(status_label, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    open_button = new wxButton(panel, wxID_OK, wxs("Open"));
    open_button->Disable();
    buttons->AddButton(open_button);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL, wxs("Close")));
    buttons->Realize();
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);

    panel->SetSizer(sizer);

    _size_columns();

    search_button->Bind(wxEVT_BUTTON, &SearchDialog::on_search, this);
    query_ctrl->Bind(wxEVT_TEXT_ENTER, &SearchDialog::on_search, this);
    result_list->Bind(wxEVT_LIST_ITEM_SELECTED, &SearchDialog::on_result_selected, this);
    result_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) { on_open(event); });
    // Bound on the button itself, so the dialog's own OK handling never sees the click: the
    // dialog says OK only when on_open has a hit to hand back.
    open_button->Bind(wxEVT_BUTTON, &SearchDialog::on_open, this);

    query_ctrl->SetFocus();
}

void SearchDialog::_size_columns() {
    const int width = std::max(640, GetSize().GetWidth());
    result_list->SetColumnWidth(NOTE_COLUMN, std::max(120, width / 4));
    result_list->SetColumnWidth(FOLDER_COLUMN, std::max(160, width / 3));
    result_list->SetColumnWidth(PREVIEW_COLUMN, std::max(220, width / 3));
}

void SearchDialog::on_search(wxCommandEvent& /*event*/) {
    const std::string query = utf8(query_ctrl->GetValue());
    // Asked before anything changes: a failing search leaves the dialog as it was.
    std::vector<store::SearchResult> found = store::search_notes(query);

    results = std::move(found);
    selected_result.reset();
    open_button->Disable();

    {
        wxWindowUpdateLocker frozen(result_list);
        result_list->DeleteAllItems();
        for (const store::SearchResult& hit : results) {
            const long row = result_list->InsertItem(result_list->GetItemCount(), wxs(hit.note_name));
            result_list->SetItem(row, FOLDER_COLUMN, wxs(hit.folder_path));
            result_list->SetItem(row, PREVIEW_COLUMN, wxs(hit.preview));
        }
    }

    const std::size_t count = results.size();
    if (!store::normalize_name(query).empty() && count == 0) {
        status_label->SetLabel(wxs("No results."));
    } else if (count == 1) {
        status_label->SetLabel(wxs("1 result."));
        // A lone hit is chosen at once, so Open (or Enter on the row) opens it directly.
        result_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        choose(0);
    } else if (count >= 2) {
        status_label->SetLabel(wxs(std::to_string(count) + " results."));
    } else {
        status_label->SetLabel(wxs(EMPTY_QUERY_TEXT));
    }
}

void SearchDialog::on_result_selected(wxListEvent& event) {
    const long index = event.GetIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < results.size())
        choose(static_cast<std::size_t>(index));
    // A row that loses its selection changes nothing: the last chosen hit stays chosen.
}

void SearchDialog::on_open(wxCommandEvent& /*event*/) {
    if (!selected_result) {
        const long index = result_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (index >= 0 && static_cast<std::size_t>(index) < results.size())
            selected_result = results[static_cast<std::size_t>(index)];
    }
    if (selected_result)
        finish(wxID_OK);
}

void SearchDialog::choose(std::size_t index) {
    selected_result = results[index];
    open_button->Enable();
}

void SearchDialog::finish(int code) {
    SetReturnCode(code);
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

}  // namespace pagewell::app
