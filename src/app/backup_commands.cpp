// The maintenance commands: putting an automatic backup back in place of the notes, and
// compacting the database file.

#include "app/application.h"

#include "logging/logging.h"
#include "app/wx_text.h"
#include "store/backup.h"
#include "store/records.h"
#include "store/restore.h"
#include "store/vacuum.h"

#include <wx/arrstr.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::app {

namespace {

const char* const RESTORE_CAPTION = "Restore backup";
const char* const RESTORE_MESSAGE =
    "Backups are made before deleting and cleaning up. Restoring replaces all your notes with the chosen "
    "backup; your current notes are backed up first as \"before restore\".";

// After the data was replaced nothing in the window may still describe the old data: the
// clipboard entry's ids, the open note, the tree's items and the list's rows all go before the
// restored data is read, so a failing read leaves them empty rather than stale.
void show_restored_data(Application& window) {
    window.forget_clipboard();
    window.notelistpos = -1;

    const wxTreeItemId root = window.notetree->GetRootItem();
    window.notetree->delete_descendants(root);
    window.category_items = {{store::ROOT_CATEGORY_ID, root}};
    window.notelist->DeleteAllItems();
    // After the rows went: a focus that the closed editor leaves behind goes to the tree, which
    // holds the restored data at once.
    window.clear_note_editor(false);

    window.load_cats(root, store::ROOT_CATEGORY_ID);
    // Also when the root was selected already and the tree raised no selection event.
    window.load_notes_for_category(store::ROOT_CATEGORY_ID);
}

// The chosen backup's file, or none when the user backed out of the list.
std::optional<std::filesystem::path> choose_backup(wxWindow* parent, const std::vector<store::BackupEntry>& backups) {
    wxArrayString labels;
    for (const store::BackupEntry& backup : backups)
        labels.Add(wxs(backup.label));
    wxSingleChoiceDialog dialog(parent, wxs(RESTORE_MESSAGE), wxs(RESTORE_CAPTION), labels);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    const int chosen = dialog.GetSelection();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= backups.size())
        return std::nullopt;
    return backups[static_cast<std::size_t>(chosen)].path;
}

}  // namespace

void Application::on_restore_backup(wxCommandEvent& /*event*/) {
    const std::vector<store::BackupEntry> backups = store::list_backups();
    if (backups.empty()) {
        wxMessageDialog box(this, wxs("There are no backups yet."), wxs(RESTORE_CAPTION), wxOK | wxICON_INFORMATION);
        box.ShowModal();
        return;
    }

    // The list is gone before the unsaved-changes question: a cancelled question undoes nothing.
    const std::optional<std::filesystem::path> backup_path = choose_backup(this, backups);
    if (!backup_path)
        return;
    if (!confirm_unsaved_changes("restoring a backup"))
        return;

    try {
        store::restore_backup(*backup_path);
    } catch (const store::RestoreIncompleteError& error) {
        // The backup's data is in place although a later step failed: the window must show it
        // before the user reads about the failure.
        try {
            show_restored_data(*this);
        } catch (...) {
            logging::root()->error("Could not show the restored data\n" +
                                   logging::describe_error(std::current_exception()));
        }
        show_error(std::string("Could not restore the backup: ") + error.what());
        return;
    } catch (const std::exception& error) {
        show_error(std::string("Could not restore the backup: ") + error.what());
        return;
    }

    show_restored_data(*this);
    SetStatusText(wxs("Backup restored."));
}

void Application::on_dbcleanup(wxCommandEvent& /*event*/) {
    try {
        store::vacuum_db();
        wxMessageDialog box(panel, wxs("Database has been cleaned up successfully."), wxs("Success"), wxOK | wxCENTRE);
        box.ShowModal();
    } catch (const std::exception& error) {
        show_error(std::string("An error occurred while cleaning up the database: ") + error.what());
    }
}

}  // namespace pagewell::app
