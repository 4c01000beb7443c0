// The editor's name as a screen reader reads it on GTK: from the ATK object of the widget that
// takes the keyboard focus, not from the window name.

#include "window_fixture.h"

#include <wx/textctrl.h>

#include <gtk/gtk.h>

namespace pw_app_test {
namespace {

TEST_F(WindowTest, TheEditorsAccessibleNameIsNoteContent) {
    open();
    GtkWidget* text_view = window->notefield->GetConnectWidget();
    ASSERT_NE(text_view, nullptr);
    AtkObject* accessible = gtk_widget_get_accessible(text_view);
    ASSERT_NE(accessible, nullptr);
    const char* name = atk_object_get_name(accessible);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Note Content");
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TEXT) << "the name goes on the editing widget itself";
}

}  // namespace
}  // namespace pw_app_test
