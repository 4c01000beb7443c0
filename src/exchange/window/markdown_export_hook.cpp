#include "exchange/window/markdown_export_hook.h"

#include "app/wx_text.h"

namespace pagewell::app {

void MarkdownExportHook::AddCustomControls(wxFileDialogCustomize& customizer) {
    checkbox = customizer.AddCheckBox(wxs("&Render Markdown formatting in the web page"));
}

void MarkdownExportHook::UpdateCustomControls() {
    if (checkbox)
        checkbox->Enable(
            checkbox_enabled(dialog->GetCurrentlySelectedFilterIndex(), dialog->GetFilterIndex(), web_filter));
}

void MarkdownExportHook::TransferDataFromCustomControls() {
    // Read whether the box is usable or not: a page named by the user is rendered as ticked.
    if (checkbox)
        render_markdown = checkbox->GetValue();
}

bool MarkdownExportHook::checkbox_enabled(int currently_selected_filter, int filter_index, int web_filter) {
    const int chosen = currently_selected_filter != -1 ? currently_selected_filter : filter_index;
    return chosen == web_filter;
}

}  // namespace pagewell::app
