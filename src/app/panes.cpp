// The panel of the main window: its controls in keyboard order, their layout and their bindings.

#include "app/application.h"

#include "app/browse.h"
#include "app/toolkit_services.h"
#include "app/wx_text.h"
#include "editor/check_list_view.h"
#include "platform/platform.h"
#include "store/categories.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace pagewell::app {

namespace {

// Both values are plain ints and platform::beep takes the frequency first, so swapping them would
// still compile.
inline constexpr int ACTIVATION_BEEP_HZ = 2000;
inline constexpr int ACTIVATION_BEEP_MS = 30;

}  // namespace

// Controls are created in the order the keyboard reaches them, each caption directly before the
// control it names, so screen readers announce them in place.
void Application::main_window() {
    // The window and the panel delete their child windows, so these raw pointers are not freed
    // here.
    panel = new wxPanel(this);
    // Child focus events travel up from the control that gained focus, so this one binding covers
    // the controls created below.
    panel->Bind(wxEVT_CHILD_FOCUS, &Application::on_child_focus, this);

    build_menus();

    mainsizer = new wxBoxSizer(wxHORIZONTAL);

    notetree = new NoteTree(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE);
    notetree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &Application::on_tree_activated, this);
    notetree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) { load_notes(event); });
    notetree->Bind(wxEVT_KEY_DOWN, &Application::on_tree_keydown, this);
    notetree->Bind(wxEVT_CONTEXT_MENU, &Application::on_tree_context_menu, this);
    const wxTreeItemId root = notetree->AddRoot(wxs(store::ROOT_DISPLAY_NAME));
    // The tree owns this data and deletes it with the item. paste() reads the target directory's
    // id from it and does nothing for an item without data.
    notetree->SetItemData(root, new TreeItemData(store::ROOT_CATEGORY_ID, std::nullopt));
    // Some toolkits select the root inside AddRoot without telling anyone; the load below then
    // selects nothing new and raises no selection event.
    const bool root_selected_silently = notetree->GetSelection() == root;

    notelist = new wxListView(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_NO_HEADER);
    notelist->InsertColumn(0, wxs("Name"));
    notelist->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    notelist->Bind(wxEVT_KEY_DOWN, &Application::on_notelist_keydown, this);
    notelist->Bind(wxEVT_LIST_ITEM_ACTIVATED, &Application::on_list_activated, this);
    notelist->Bind(wxEVT_LIST_ITEM_SELECTED, &Application::on_list_selected, this);
    notelist->Bind(wxEVT_CONTEXT_MENU, &Application::on_list_context_menu, this);
    notelist->Bind(wxEVT_SIZE, &Application::on_list_size, this);

    notefieldlabel = new wxStaticText(panel, wxID_ANY, wxString());
    notefield = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL);
    set_accessible_name(*notefield, "Note Content");
    // SetValue raises wxEVT_TEXT as typing does and ChangeValue does not, so code that fills this
    // field must pick between them.
    notefield->Bind(wxEVT_TEXT, &Application::on_note_text_changed, this);
    notefield->Bind(wxEVT_KEY_DOWN, &Application::on_edit_keydown, this);
    notefield->Bind(wxEVT_CONTEXT_MENU, &Application::on_edit_context_menu, this);
    notefieldlabel->Hide();
    notefield->Hide();

    newitemlabel = new wxStaticText(panel, wxID_ANY, wxs("New item:"));
    // Without wxTE_PROCESS_ENTER the field sends no wxEVT_TEXT_ENTER, and the binding below would
    // stay silent.
    newitemfield = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    newitemfield->Bind(wxEVT_TEXT_ENTER, &Application::on_add_checklist_item, this);
    newitemfield->Bind(wxEVT_KEY_DOWN, &Application::on_newitem_keydown, this);

    checklistlabel = new wxStaticText(panel, wxID_ANY, wxs("Items:"));
    checklist = new editor::CheckListView(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS);
    // The check events bound below need check boxes enabled first; the label edit event likewise
    // needs wxLC_EDIT_LABELS above.
    checklist->EnableCheckBoxes(true);
    checklist->InsertColumn(0, wxs("Item"));
    checklist->Bind(wxEVT_LIST_ITEM_CHECKED, &Application::on_checklist_toggled, this);
    checklist->Bind(wxEVT_LIST_ITEM_UNCHECKED, &Application::on_checklist_toggled, this);
    checklist->Bind(wxEVT_LIST_END_LABEL_EDIT, &Application::on_checklist_item_edited, this);
    checklist->Bind(wxEVT_KEY_DOWN, &Application::on_checklist_keydown, this);
    checklist->Bind(wxEVT_CONTEXT_MENU, &Application::on_checklist_context_menu, this);
    checklist->Bind(wxEVT_SIZE, &Application::on_list_size, this);

    // A sizer of its own lets both captions, the field and the list be shown or hidden in one
    // call.
    checklistsizer = new wxBoxSizer(wxVERTICAL);
    checklistsizer->Add(newitemlabel, 0, wxEXPAND | wxTOP, 5);
    checklistsizer->Add(newitemfield, 0, wxEXPAND | wxTOP, 5);
    checklistsizer->Add(checklistlabel, 0, wxEXPAND | wxTOP, 5);
    checklistsizer->Add(checklist, 1, wxEXPAND | wxTOP, 5);

    // The order of these calls is the order on screen, left to right, and differs from creation
    // order: the list stands left of the tree, yet Tab reaches the tree first. Visible parts share
    // the width by their equal proportion of 1.
    mainsizer->Add(notefieldlabel, 1, wxTOP, 10);
    mainsizer->Add(notefield, 1, wxLEFT, 5);
    mainsizer->Add(checklistsizer, 1, wxLEFT | wxEXPAND, 5);
    // Hide finds only a sizer already added, so it must follow the Add. It hides everything
    // inside, and hidden parts take no room.
    mainsizer->Hide(checklistsizer);
    mainsizer->Add(notelist, 1, wxRIGHT, 5);
    mainsizer->Add(notetree, 1, wxRIGHT, 5);

    mainsizer->Fit(panel);
    panel->SetSizer(mainsizer);

    Centre();
    CreateStatusBar(1);
    update_dirty_state("Ready");
    Bind(wxEVT_CLOSE_WINDOW, &Application::on_app_close, this);

    // Filling the tree can raise a selection event whose handler loads notes, so the controls and
    // bindings above must be in place.
    load_cats(root, store::ROOT_CATEGORY_ID);
    // The selection handler has not run in this case, so the list is filled by hand; otherwise the
    // event is relied on.
    if (root_selected_silently)
        load_notes();
}

void Application::on_tree_activated(wxTreeEvent& /*event*/) {
    // A confirmation only: listing the directory is the selection's work. Not passed on.
    platform::beep(ACTIVATION_BEEP_HZ, ACTIVATION_BEEP_MS);
}

}  // namespace pagewell::app
