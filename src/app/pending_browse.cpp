// Browsing commands bound at construction whose behaviour arrives with their own work: the
// tree's keys, rename, delete and context menu, the new-directory command, the note list's
// context menu and the clipboard. Until then keys go on to the controls as if unhandled.

#include "app/application.h"

namespace pagewell::app {

void Application::on_tree_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::delete_category() {}
void Application::rename_category() {}
void Application::on_newdirectory(wxCommandEvent& /*event*/) {}
void Application::on_tree_context_menu(wxContextMenuEvent& event) { event.Skip(); }
std::set<std::int64_t> Application::collect_tree_category_ids(const wxTreeItemId& /*item*/) const { return {}; }

void Application::on_list_context_menu(wxContextMenuEvent& event) { event.Skip(); }

void Application::clip(const std::string& /*op*/, const std::string& /*kind*/) {}
void Application::paste() {}
bool Application::can_paste() { return false; }

}  // namespace pagewell::app
