// The GTK corner of the accessible name: the name set on the ATK object of the widget that takes
// the keyboard focus (for a multi-line text control, the text view inside its scrolled window).
// Without it ATK names the editor after a neighbouring caption, or not at all.

#include "app/toolkit_services.h"

#include "app/wx_text.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace pagewell::app {

void set_accessible_name(wxWindow& control, const std::string& name) {
    control.SetName(wxs(name));
    if (GtkWidget* focused_widget = control.GetConnectWidget())
        atk_object_set_name(gtk_widget_get_accessible(focused_widget), name.c_str());
}

}  // namespace pagewell::app
