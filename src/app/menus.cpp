// The menu bar and the accelerator table of the main window.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"

#include <array>
#include <string>

namespace pagewell::app {

// Builds the File and Actions menus, attaches the bar to the window and sets the accelerators
// last, because their entries take the identifiers of the finished items.
void Application::build_menus() {
    // Each item is bound on the window by its identifier, so the item and its accelerator entry
    // reach the same command.
    auto add = [this](wxMenu* menu, int id, const char* label, const std::string& help, auto command) {
        // For wxID_ANY the toolkit picks an identifier while creating the item, so the binding
        // below asks the item for it. Binding to the id passed in would make the command answer
        // every menu event of the window.
        wxMenuItem* item = menu->Append(id, wxs(label), wxs(help), wxITEM_NORMAL);
        Bind(wxEVT_MENU, command, item->GetId());
        return item;
    };

    // The bar owns each menu once it is appended, and the window owns the bar once it is set; the
    // members only point at them and must not delete them.
    menubar = new wxMenuBar();
    filemenu = new wxMenu();
    newnoteitem = add(filemenu, wxID_ANY, "&New note", "Creates a new note",
                      [this](wxCommandEvent& event) { on_newnote(event); });
    newchecklistitem = add(filemenu, wxID_ANY, "New &checklist\tCtrl+Shift+N", "Creates a new checklist",
                           [this](wxCommandEvent& event) { on_newchecklist(event); });
    newdirectoryitem = add(filemenu, wxID_ANY, "New note &directory", "Creates a new directory able to hold new notes",
                           [this](wxCommandEvent& event) { on_newdirectory(event); });
    filemenu->AppendSeparator();
    importitem = add(filemenu, wxID_ANY, "&Import notes...",
                     "Imports a folder or zip of .txt and .md files into the selected directory",
                     [this](wxCommandEvent&) { import_notes(); });
    // Exporting everything is the directory export started at the root.
    exportallitem = add(filemenu, wxID_ANY, "Export &all notes...",
                        "Saves every note as a plain text file in a folder or zip",
                        [this](wxCommandEvent&) { export_category(store::ROOT_CATEGORY_ID); });
    // No note id is passed here, unlike in the list's pop-up menu, which names the note of its
    // row.
    exportnoteitem = add(filemenu, wxID_ANY, "&Export note...\tCtrl+E",
                         "Saves the open or selected note as a text, Markdown or web page file",
                         [this](wxCommandEvent&) { export_note(); });
    // wxID_PRINT and wxID_FIND are the toolkit's own identifiers, so GetId returns them unchanged;
    // the label given here is used in place of the stock one.
    printitem = add(filemenu, wxID_PRINT, "&Print note...\tCtrl+P", "Prints the open or selected note",
                    [this](wxCommandEvent&) { print_note(); });
    filemenu->AppendSeparator();
    // The window is only asked to close, so quitting can still be refused at the question about
    // unsaved changes.
    quititem = add(filemenu, wxID_ANY, "&Quit", "Quits the application",
                   [this](wxCommandEvent& event) { on_close(event); });
    menubar->Append(filemenu, wxs("&File"));

    actionsmenu = new wxMenu();
    searchitem = add(actionsmenu, wxID_FIND, "&Search notes...\tCtrl+F", "Search note titles and saved content",
                     [this](wxCommandEvent& event) { on_search_notes(event); });
    actionsmenu->AppendSeparator();
    dbcleanup = add(actionsmenu, wxID_ANY, "&Cleanup database", "Cleans up the database and frees up disk space",
                    [this](wxCommandEvent& event) { on_dbcleanup(event); });
    restoreitem = add(actionsmenu, wxID_ANY, "&Restore backup...", "Replaces all notes with an automatic backup",
                      [this](wxCommandEvent& event) { on_restore_backup(event); });
    updateitem = add(actionsmenu, wxID_ANY, "Check for &updates",
                     "Checks for a newer version of " + std::string(APP_NAME),
                     [this](wxCommandEvent&) { check_for_update(false); });
    menubar->Append(actionsmenu, wxs("&Actions"));
    SetMenuBar(menubar);

    // Ctrl+N, Ctrl+D and Ctrl+Q work without being shown in a label.
    const std::array<wxAcceleratorEntry, 7> entries{
        wxAcceleratorEntry(wxACCEL_CTRL, 78, newnoteitem->GetId()),
        wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 78, newchecklistitem->GetId()),
        wxAcceleratorEntry(wxACCEL_CTRL, 68, newdirectoryitem->GetId()),
        wxAcceleratorEntry(wxACCEL_CTRL, 70, searchitem->GetId()),
        wxAcceleratorEntry(wxACCEL_CTRL, 69, exportnoteitem->GetId()),
        wxAcceleratorEntry(wxACCEL_CTRL, 80, printitem->GetId()),
        wxAcceleratorEntry(wxACCEL_CTRL, 81, quititem->GetId()),
    };
    // The key codes are those of capital letters: 78 is N, 68 is D, 70 is F, 69 is E, 80 is P and
    // 81 is Q. N appears twice and is told apart by Shift alone. The table makes its own copy of
    // the entries, so the local array may end with this method. A new shortcut needs both a
    // further entry and a larger array size.
    accel_tbl = wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
    SetAcceleratorTable(accel_tbl);
}

}  // namespace pagewell::app
