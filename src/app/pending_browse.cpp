// Browsing commands bound at construction whose behaviour arrives with their own work: the
// tree's keys, rename, delete and context menu, the new-directory command, the note list's
// selection, activation, keys, commands and context menu, the clipboard and revealing a note.
// Until then keys and sizes go on to the controls as if unhandled.

#include "app/application.h"

namespace pagewell::app {

void Application::on_tree_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::delete_category() {}
void Application::rename_category() {}
void Application::on_newdirectory(wxCommandEvent& /*event*/) {}
void Application::on_tree_context_menu(wxContextMenuEvent& event) { event.Skip(); }
std::set<std::int64_t> Application::collect_tree_category_ids(const wxTreeItemId& /*item*/) const { return {}; }

void Application::on_list_size(wxSizeEvent& event) { event.Skip(); }
void Application::on_list_selected(wxListEvent& event) { event.Skip(); }
void Application::on_list_activated(wxListEvent& event) { event.Skip(); }
void Application::_handle_note_selection(bool /*set_focus*/) {}
void Application::on_newnote(wxCommandEvent& /*event*/, std::optional<std::string> /*kind*/) {}
void Application::on_newchecklist(wxCommandEvent& event) { on_newnote(event, store::CHECKLIST); }
void Application::on_notelist_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::delete_note() {}
void Application::rename_note() {}
std::vector<long> Application::selected_note_indexes() const { return {}; }
std::optional<std::int64_t> Application::note_parent_id() const {
    return note ? std::optional<std::int64_t>(note->parent_id) : std::nullopt;
}
void Application::on_list_context_menu(wxContextMenuEvent& event) { event.Skip(); }

void Application::clip(const std::string& /*op*/, const std::string& /*kind*/) {}
void Application::paste() {}
bool Application::can_paste() { return false; }
bool Application::reveal_note(std::int64_t /*note_id*/, std::int64_t /*category_id*/) { return false; }

}  // namespace pagewell::app
