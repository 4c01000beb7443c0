// Importing a folder or a zip of note files as a new directory below the selected one.

#include "app/application.h"

#include "app/wx_text.h"
#include "exchange/import.h"
#include "exchange/import_report.h"
#include "exchange/window/zip_filter.h"
#include "platform/platform.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <exception>
#include <filesystem>

namespace pagewell::app {

namespace {

enum ImportSource { FOLDER = 0, ZIP_FILE = 1 };

}  // namespace

void Application::import_notes() {
    // Unsaved text is not asked about: the import leaves the open note alone.
    const wxTreeItemId target = current_tree_item();
    const auto* data = target.IsOk() ? static_cast<const TreeItemData*>(notetree->GetItemData(target)) : nullptr;
    if (!data)
        return;
    const std::int64_t parent_id = data->id;

    const int source_kind = choose("Import " + exchange::note_file_types_text() + " files into " + tree_item_path(target) +
                                       " from:",
                                   "Import notes", {"A folder", "A zip file"});
    if (source_kind == -1)
        return;

    std::filesystem::path source;
    if (source_kind == FOLDER) {
        wxDirDialog dialog(this, wxs("Choose the folder to import"), wxEmptyString,
                           wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return;
        source = platform::path_from_utf8(utf8(dialog.GetPath()));
    } else {
        wxFileDialog dialog(this, wxs("Choose the zip file to import"), wxEmptyString, wxEmptyString, wxs(ZIP_FILTER),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return;
        source = platform::path_from_utf8(utf8(dialog.GetPath()));
    }

    exchange::ImportResult result;
    try {
        wxBusyCursor busy;
        result = exchange::import_notes(source, parent_id);
    } catch (const std::exception& error) {
        // The import is one transaction: nothing of it remains, and the tree still shows the data.
        show_error(std::string("Could not import: ") + error.what());
        return;
    }

    const wxTreeItemId root = notetree->GetRootItem();
    notetree->delete_descendants(root);
    load_cats(root, store::ROOT_CATEGORY_ID);
    std::string new_path = result.category.name;
    if (const auto found = category_items.find(result.category.id); found != category_items.end()) {
        // Selecting it lists its notes; the open note stays open.
        notetree->SelectItem(found->second);
        notetree->EnsureVisible(found->second);
        new_path = tree_item_path(found->second);
    }

    const std::string imported = "Imported " + std::to_string(result.count) + " note(s)";
    std::string message = imported + " into " + new_path + ".";
    if (!result.skipped.empty())
        message += "\n\n" + exchange::skipped_files_text(result.skipped);
    SetStatusText(wxs(imported + "."));
    wxMessageBox(wxs(message), wxs("Import notes"), wxOK | wxICON_INFORMATION, this);
}

}  // namespace pagewell::app
