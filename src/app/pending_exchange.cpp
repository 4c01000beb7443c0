// The updates' window commands, bound in the menus, until their folder defines them (this file
// goes then).

#include "app/application.h"

namespace pagewell::app {

void Application::check_for_update(bool /*silent*/) {}
void Application::on_update_downloaded(int /*status*/) {}

}  // namespace pagewell::app
