#pragma once

// The note export's save dialog with one extra check box: render the note's Markdown in the web
// page. The box is usable only while the web page type is chosen, as only a page can show it.

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>

namespace pagewell::app {

class MarkdownExportHook : public wxFileDialogCustomizeHook {
public:
    MarkdownExportHook(wxFileDialog& dialog, int web_filter) : dialog(&dialog), web_filter(web_filter) {}

    void AddCustomControls(wxFileDialogCustomize& customizer) override;
    void UpdateCustomControls() override;
    void TransferDataFromCustomControls() override;

    // Whether the box is usable: the file type chosen in the dialog is the web page's. Until the
    // toolkit reports a choice (-1) the type the dialog was opened with counts.
    static bool checkbox_enabled(int currently_selected_filter, int filter_index, int web_filter);

    wxFileDialog* dialog;  // not owned
    int web_filter;
    bool render_markdown = false;  // the box's value once the dialog was accepted
    // Made by the toolkit only when the dialog is really shown; it may ask for an update before.
    wxFileDialogCheckBox* checkbox = nullptr;
};

}  // namespace pagewell::app
