// The editor's members bound at construction whose behaviour arrives with their own work in the
// editor's folder (this file goes then): the checklist's input. Until then keys go on to the
// controls as if unhandled.

#include "app/application.h"

namespace pagewell::app {

void Application::on_add_checklist_item(wxCommandEvent& /*event*/) {}
void Application::on_newitem_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::on_checklist_toggled(wxListEvent& /*event*/) {}
void Application::on_checklist_item_edited(wxListEvent& /*event*/) {}
void Application::on_checklist_keydown(wxKeyEvent& event) { event.Skip(); }
void Application::on_checklist_context_menu(wxContextMenuEvent& event) { event.Skip(); }

}  // namespace pagewell::app
