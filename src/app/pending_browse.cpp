// Browsing commands bound at construction whose behaviour arrives with their own work: the
// tree's context menu and the note list's context menu. Until then context-menu requests go on
// as if unhandled.

#include "app/application.h"

namespace pagewell::app {

void Application::on_tree_context_menu(wxContextMenuEvent& event) { event.Skip(); }

void Application::on_list_context_menu(wxContextMenuEvent& event) { event.Skip(); }

}  // namespace pagewell::app
