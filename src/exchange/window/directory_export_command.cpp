// Exporting a directory, or all notes, as plain text files in a new folder or in a zip.

#include "app/application.h"

#include "app/wx_text.h"
#include "exchange/export.h"
#include "exchange/filenames.h"
#include "exchange/store_tree.h"
#include "exchange/window/zip_filter.h"
#include "platform/platform.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstddef>
#include <exception>
#include <filesystem>

namespace pagewell::app {

namespace {

// The values are positions in the list passed to choose below, so the two must change together.
// The import command's enum has the opposite order.
enum ExportTarget { ZIP_FILE = 0, FOLDER = 1 };

}  // namespace

// Asks for the kind of target, then for the place, and only then writes; cancelling at any
// question returns with nothing exported. The name and the export each take a fresh
// store_directory_tree, because a tree keeps the directory list from its first subdirectory
// lookup.
void Application::export_category(std::int64_t category_id) {
    // About the open note, whichever directory is exported, before anything else is asked.
    if (!confirm_unsaved_changes("exporting"))
        return;
    const std::string name = exchange::export_name(exchange::store_directory_tree(), category_id);

    const int target = choose("Export " + name + " as plain text files in:", "Export notes", {"A zip file", "A folder"});
    if (target == -1)
        return;

    std::filesystem::path chosen;
    if (target == ZIP_FILE) {
        wxFileDialog dialog(this, wxs("Export " + name), wxEmptyString, wxs(exchange::to_filename(name) + ".zip"),
                            wxs(ZIP_FILTER), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return;
        chosen = platform::path_from_utf8(utf8(dialog.GetPath()));
    } else {
        wxDirDialog dialog(this, wxs("Choose where to put the exported folder. A folder named " + name + " is made in it."));
        if (dialog.ShowModal() != wxID_OK)
            return;
        chosen = platform::path_from_utf8(utf8(dialog.GetPath()));
    }

    std::size_t count = 0;
    // Right as it is for a zip, where the chosen path is the file itself. A folder export replaces
    // it with the folder made inside the chosen one, so the message names where the notes really
    // are.
    std::filesystem::path written = chosen;
    try {
        // Lives only inside the try block, so the normal cursor is back before the error or the
        // final message is shown.
        wxBusyCursor busy;
        if (target == ZIP_FILE) {
            count = exchange::export_to_zip(exchange::store_directory_tree(), category_id, chosen);
        } else {
            const exchange::FolderExport made = exchange::export_to_folder(exchange::store_directory_tree(), category_id, chosen);
            count = made.notes;
            written = made.folder;
        }
    } catch (const std::exception& error) {
        show_error(std::string("Could not export: ") + error.what());
        return;
    }

    const std::string message =
        "Exported " + std::to_string(count) + " note(s) to " + platform::path_to_utf8(written) + ".";
    SetStatusText(wxs(message));
    wxMessageBox(wxs(message), wxs("Export notes"), wxOK | wxICON_INFORMATION, this);
}

}  // namespace pagewell::app
