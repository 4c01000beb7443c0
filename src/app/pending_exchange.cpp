// The exchange's and the updates' window commands, bound in the menus, until their folders
// define them (this file goes then).

#include "app/application.h"

namespace pagewell::app {

void Application::import_notes() {}
void Application::export_category(std::int64_t /*category_id*/) {}
void Application::check_for_update(bool /*silent*/) {}
void Application::on_update_downloaded(int /*status*/) {}

}  // namespace pagewell::app
