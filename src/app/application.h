#pragma once

// The main window. One frame class carries the state and the commands of every part of the
// window: the shell (src/app) builds it and owns browsing; the editor, the exchange and the
// updates define their own members in their folders.

#include "app/clipboard_record.h"
#include "store/checklist.h"
#include "store/events.h"
#include "store/records.h"
#include "text/datetime.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class wxBoxSizer;
class wxPanel;
class wxProgressDialog;
class wxStaticText;
class wxTextCtrl;

namespace pagewell::store {
struct SearchResult;
}

namespace pagewell::updates {
class Updater;
class UpdateMailbox;
struct UpdateCheckResult;
}

namespace pagewell::app {

class SystemClipboard;

// The record attached to every item of the directory tree.
class TreeItemData : public wxTreeItemData {
public:
    TreeItemData(std::int64_t id, std::optional<std::int64_t> parent_id) : id(id), parent_id(parent_id) {}

    std::int64_t id;                        // the directory's id
    std::optional<std::int64_t> parent_id;  // its parent's id as stored; none for the root
};

// The directory tree. Its own sort (after a rename or a new directory) orders siblings as a fresh
// load does; the toolkit's default compares case-sensitively on some platforms.
class NoteTree : public wxTreeCtrl {
public:
    NoteTree() = default;
    NoteTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
        : wxTreeCtrl(parent, id, pos, size, style) {}

    ~NoteTree() override;

    int OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) override;

    // Deletes every item below `item`, which stays. Leaves go first, so the toolkit never frees
    // more than one level at a time: wxGTK's own tree and Windows' native one free an item's
    // subtree by recursion, which a store nested deep enough would take past a thread's stack.
    void delete_descendants(const wxTreeItemId& item);

private:
    // wxMSW uses the callback sort only for classes that declare themselves.
    wxDECLARE_DYNAMIC_CLASS(NoteTree);
};

// What a test may change about construction without changing what it does.
struct ApplicationOptions {
    // The program folder; the run's (get_app_dir) when empty.
    std::optional<std::filesystem::path> app_dir;
    // Whether the recovery question is queued for the first pump of the event loop.
    bool recover_draft_at_start = true;
};

class Application : public wxFrame {
public:
    Application(wxWindow* parent, const wxString& title, ApplicationOptions options = {});
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- Shared helpers (application.cpp) ----
    void play_sound(const std::string& filename);
    void show_error(const std::string& message, const std::string& title = "Error");
    wxTreeItemId current_tree_item() const;

    // ---- Construction (menus.cpp, panes.cpp) ----
    void main_window();
    void build_menus();
    void on_tree_activated(wxTreeEvent& event);

    // ---- Directory tree (tree.cpp) ----
    void load_cats(const wxTreeItemId& parent_item, std::int64_t parent_id);
    std::string tree_item_path(const wxTreeItemId& item) const;
    void on_tree_keydown(wxKeyEvent& event);
    void delete_category();
    void rename_category();
    void on_newdirectory(wxCommandEvent& event);
    void on_tree_context_menu(wxContextMenuEvent& event);
    std::unique_ptr<wxMenu> make_tree_context_menu(const wxTreeItemId& item);
    std::set<std::int64_t> collect_tree_category_ids(const wxTreeItemId& item) const;

    // ---- Note list (note_list.cpp) ----
    void load_notes(wxTreeEvent& event);
    void load_notes();
    int load_notes_for_category(std::int64_t category_id, std::optional<std::int64_t> select_note_id = std::nullopt);
    void on_list_size(wxSizeEvent& event);
    void on_list_selected(wxListEvent& event);
    void on_list_activated(wxListEvent& event);
    void _handle_note_selection(bool set_focus = false);
    void on_newnote(wxCommandEvent& event, std::optional<std::string> kind = std::nullopt);
    void on_newchecklist(wxCommandEvent& event);
    void on_notelist_keydown(wxKeyEvent& event);
    void delete_note();
    void rename_note();
    std::vector<long> selected_note_indexes() const;
    std::optional<std::int64_t> note_parent_id() const;
    void on_list_context_menu(wxContextMenuEvent& event);
    std::unique_ptr<wxMenu> make_list_context_menu(long index);

    // ---- The note list's own rows, selection and current row (note_list_control.cpp) ----
    // Selects `row` alone and makes it the list's current row.
    void select_note_row(long row);
    // Removes one row, leaving the list's own selection and current row within the rows left.
    void delete_note_row(long row);
    // After the list was emptied and filled again: the list's own rows start anew.
    void note_rows_filled();

    // ---- Keyboard focus (keyboard_focus.cpp) ----
    // After a command hid controls and named no new focus: when the focus was on a hidden
    // control, it goes to the note list if it has rows, else to the tree.
    void keep_focus_on_shown_control();
    void on_child_focus(wxChildFocusEvent& event);

    // ---- Clipboard, search, backups ----
    // Virtual so that tests can tell which clipboard command a key or a menu row started.
    virtual void clip(const std::string& op, const std::string& kind);
    virtual void paste();
    void append_clip_items(wxMenu& menu, const std::string& kind);
    void append_paste_item(wxMenu& menu);
    bool can_paste();
    void forget_clipboard();
    ClipboardContent read_clipboard();
    void paste_files(const std::vector<std::string>& paths, std::int64_t target_id);
    void on_search_notes(wxCommandEvent& event);
    void open_search_result(const store::SearchResult& result);
    bool reveal_note(std::int64_t category_id, std::int64_t note_id);
    void on_dbcleanup(wxCommandEvent& event);
    void on_restore_backup(wxCommandEvent& event);

    // ---- Closing ----
    void on_close(wxCommandEvent& event);
    void on_app_close(wxCloseEvent& event);

    // ---- Editor (src/editor) ----
    bool has_unsaved_changes() const;
    bool confirm_unsaved_changes(const std::string& label);
    void open_note(std::int64_t note_id, bool set_focus = true);
    void clear_note_editor(bool play_close = false);
    void update_dirty_state(std::optional<std::string> status = std::nullopt);
    void focus_editor();
    bool save_current_note();
    void discard_draft();
    bool is_checklist_open() const;
    void fill_checklist(const std::vector<store::ChecklistItem>& items);
    std::vector<store::ChecklistItem> checklist_items() const;
    void select_checklist_item(long index);
    void on_draft_timer(wxTimerEvent& event);
    void recover_draft();
    void on_note_text_changed(wxCommandEvent& event);
    void on_edit_keydown(wxKeyEvent& event);
    void on_edit_context_menu(wxContextMenuEvent& event);
    void show_edit_context_menu(const wxPoint& screen_pos);
    std::unique_ptr<wxMenu> make_edit_context_menu();
    wxPoint edit_context_menu_point(const wxPoint& screen_pos) const;
    void on_generate_password(wxCommandEvent& event);
    void save_checklist();
    void replace_checklist_items(const std::vector<store::ChecklistItem>& items, long select_index);
    void on_add_checklist_item(wxCommandEvent& event);
    void on_newitem_keydown(wxKeyEvent& event);
    void on_checklist_toggled(wxListEvent& event);
    void on_checklist_keydown(wxKeyEvent& event);
    // Checks or unchecks the row with the keyboard's focus, as a click on its box does.
    void toggle_current_checklist_item();
    void edit_checklist_item();
    void on_checklist_item_edited(wxListEvent& event);
    void delete_checklist_item();
    void move_checklist_item(int step);
    void remove_checked_items();
    void uncheck_all_items();
    void on_checklist_context_menu(wxContextMenuEvent& event);
    std::unique_ptr<wxMenu> make_checklist_context_menu();

    // ---- Exchange (src/exchange/window) ----
    // The four commands are virtual so that tests can tell which of them a menu row reaches, and
    // with which id.
    std::optional<std::int64_t> menu_note_id() const;
    std::optional<store::Note> note_for_output(std::optional<std::int64_t> note_id, const std::string& action_label);
    virtual void export_note(std::optional<std::int64_t> note_id = std::nullopt);
    virtual void print_note(std::optional<std::int64_t> note_id = std::nullopt);
    int choose(const std::string& message, const std::string& caption, const std::vector<std::string>& choices);
    virtual void export_category(std::int64_t category_id);
    virtual void import_notes();
    // Prints a page through the toolkit's HTML printer, which shows the print dialog first; the
    // toolkit's when empty. Tests record the job instead, as the printer keeps its footer to itself.
    std::function<void(const std::string& job_name, const std::string& page, const std::string& footer)> print_page;

    // ---- Updates (src/updates/window) ----
    // Starts a check on a thread of its own; its result comes back to on_update_checked.
    void check_for_update(bool silent);
    void on_update_checked(const updates::UpdateCheckResult& info, bool silent);
    void on_update_progress(double percentage);
    void on_update_downloaded(int status);

    // ---- State ----
    std::string title_base;
    std::filesystem::path app_dir;
    std::filesystem::path sounds_dir;
    std::optional<store::Note> note;
    int notelistpos = -1;
    std::map<std::int64_t, wxTreeItemId> category_items;
    std::optional<bool> _dirty;
    std::optional<std::string> _draft_content;
    bool _filling_checklist = false;
    // The control of this window that last took the keyboard focus: the window gives it back
    // when it is active again.
    wxWeakRef<wxWindow> last_focused;
    std::shared_ptr<updates::Updater> updater;
    wxProgressDialog* update_progress = nullptr;
    // How the update threads reach this window; closed when it goes. Made by the first check.
    std::shared_ptr<updates::UpdateMailbox> update_mailbox;
    wxTimer draft_timer;
    // The local time that F5 in the editor writes; the system's when empty. Tests fix it.
    std::function<text::DateTime()> local_clock;
    // Shows a pop-up menu over a control at a point of its client area and returns once it has
    // closed; the control's PopupMenu when empty. Tests record the request instead, since a shown
    // menu waits for the user.
    std::function<void(wxWindow& control, wxMenu& menu, const wxPoint& point)> show_popup;
    // The system clipboard of the clipboard commands; the toolkit's when empty. Tests put in one
    // that fails a chosen step.
    std::shared_ptr<SystemClipboard> system_clipboard;

    // ---- Menus ----
    wxMenuBar* menubar = nullptr;
    wxMenu* filemenu = nullptr;
    wxMenu* actionsmenu = nullptr;
    wxMenuItem* newnoteitem = nullptr;
    wxMenuItem* newchecklistitem = nullptr;
    wxMenuItem* newdirectoryitem = nullptr;
    wxMenuItem* importitem = nullptr;
    wxMenuItem* exportallitem = nullptr;
    wxMenuItem* exportnoteitem = nullptr;
    wxMenuItem* printitem = nullptr;
    wxMenuItem* quititem = nullptr;
    wxMenuItem* searchitem = nullptr;
    wxMenuItem* dbcleanup = nullptr;
    wxMenuItem* restoreitem = nullptr;
    wxMenuItem* updateitem = nullptr;
    wxAcceleratorTable accel_tbl;

    // ---- Controls ----
    wxPanel* panel = nullptr;
    wxBoxSizer* mainsizer = nullptr;
    NoteTree* notetree = nullptr;
    wxListView* notelist = nullptr;
    wxStaticText* notefieldlabel = nullptr;
    wxTextCtrl* notefield = nullptr;
    wxStaticText* newitemlabel = nullptr;
    wxTextCtrl* newitemfield = nullptr;
    wxStaticText* checklistlabel = nullptr;
    wxListView* checklist = nullptr;
    wxBoxSizer* checklistsizer = nullptr;

    void _append_category_children(const wxTreeItemId& parent_item, std::int64_t parent_id,
                                   const std::vector<store::Category>& categories);

private:
    // The sound handlers on the event bus; they go with the window.
    std::vector<store::ScopedHandler> bus_handlers_;
};

}  // namespace pagewell::app
