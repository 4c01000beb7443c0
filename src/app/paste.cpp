// Pasting into the tree's current directory: the program's own records moved or copied inside
// this database, or the files of a file list imported.

#include "app/application.h"

#include "app/clipboard_record.h"
#include "app/wx_text.h"
#include "exchange/import_files.h"
#include "exchange/import_report.h"
#include "store/categories.h"
#include "store/errors.h"
#include "store/names.h"
#include "store/notes.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <variant>
#include <vector>

namespace pagewell::app {

namespace {

std::string joined(const std::vector<std::string>& parts, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < parts.size() && i < limit; ++i) {
        if (i > 0)
            text += ", ";
        text += parts[i];
    }
    return text;
}

std::string skipped_report(std::int64_t count, const std::vector<std::string>& skipped) {
    return "Imported " + std::to_string(count) + " note(s).\n\n" + exchange::skipped_files_text(skipped);
}

// Rebuilds the whole tree and returns the item of `category_id` (the root's when it is gone).
wxTreeItemId reload_tree_at(Application& window, std::int64_t category_id) {
    const wxTreeItemId root = window.notetree->GetRootItem();
    window.notetree->delete_descendants(root);
    window.category_items = {{store::ROOT_CATEGORY_ID, root}};
    window.load_cats(root, store::ROOT_CATEGORY_ID);
    const auto found = window.category_items.find(category_id);
    return found != window.category_items.end() ? found->second : root;
}

// A cut of notes moves all of them or none; names that would clash are refused before the store
// is asked, as stored and in the record's order.
std::vector<std::string> clashing_names(const std::vector<std::int64_t>& ids, std::int64_t target_id) {
    std::vector<std::string> names;
    for (std::int64_t id : ids) {
        const store::Note cut = store::get_note(id);
        if (store::check_note_exists(cut.name, target_id, cut.id))
            names.push_back(cut.name);
    }
    return names;
}

}  // namespace

void Application::paste() {
    const ClipboardContent content = read_clipboard();
    if (std::holds_alternative<std::monostate>(content))
        return;

    wxTreeItemId item = current_tree_item();
    const auto* data = static_cast<const TreeItemData*>(notetree->GetItemData(item));
    if (!data)
        return;
    const std::int64_t target_id = data->id;

    if (const auto* files = std::get_if<std::vector<std::string>>(&content)) {
        paste_files(*files, target_id);
        return;
    }

    const ClipRecord& record = std::get<ClipRecord>(content);
    const bool cut = record.op == "cut";
    try {
        if (record.kind == "notes" && cut) {
            const std::vector<std::string> clashes = clashing_names(record.ids, target_id);
            if (!clashes.empty()) {
                show_error("This directory already has notes named: " + joined(clashes, clashes.size()) +
                           ". Nothing was moved.");
                return;
            }
            store::move_notes(record.ids, target_id);
            // The open note stays open; it must know where it lives now, or deleting its new
            // directory would neither ask about its changes nor close it.
            if (note && std::find(record.ids.begin(), record.ids.end(), note->id) != record.ids.end())
                note->parent_id = target_id;
        } else if (record.kind == "notes") {
            store::copy_notes(record.ids, target_id);
        } else if (cut) {
            store::move_category(record.ids.front(), target_id);
        } else {
            store::copy_category_tree(record.ids.front(), target_id);
        }
    } catch (const store::IntegrityError&) {
        show_error("There's already a directory with this name in this location.");
        return;
    } catch (const std::exception& error) {
        show_error(std::string("Could not paste: ") + error.what());
        return;
    }

    if (cut)
        forget_clipboard();
    if (record.kind != "notes") {
        item = reload_tree_at(*this, target_id);
        notetree->SelectItem(item);
        notetree->EnsureVisible(item);
    }
    load_notes_for_category(target_id);
    notelistpos = -1;
    SetStatusText(wxs("Pasted into " + tree_item_path(item) + "."));
}

void Application::paste_files(const std::vector<std::string>& paths, std::int64_t target_id) {
    exchange::PastedImportResult result;
    try {
        wxBusyCursor busy;
        result = exchange::import_files(paths, target_id);
    } catch (const std::exception& error) {
        // What was imported before the failure stays: the tree and the list show it before the
        // message does.
        notetree->SelectItem(reload_tree_at(*this, target_id));
        load_notes_for_category(target_id);
        notelistpos = -1;
        show_error(std::string("Could not paste: ") + error.what());
        return;
    }

    const wxTreeItemId item = reload_tree_at(*this, target_id);
    notetree->SelectItem(item);
    load_notes_for_category(target_id);
    notelistpos = -1;
    SetStatusText(wxs("Imported " + std::to_string(result.count) + " note(s) into " + tree_item_path(item) + "."));
    if (!result.skipped.empty())
        wxMessageBox(wxs(skipped_report(result.count, result.skipped)), wxs("Paste"), wxOK | wxICON_INFORMATION, this);
}

}  // namespace pagewell::app
