// The editing rows of the editor's menu act on the editor, through the display's clipboard.

#include "edit_keys_fixture.h"

#include <wx/utils.h>

namespace pw_editor_test {
namespace {

// Sends the menu's command `id` as choosing the row does.
void choose(wxMenu& menu, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&menu);
    menu.ProcessEvent(event);
}

TEST_F(EditKeysTest, TheEditingRowsActOnTheEditor) {
    open_plan("alpha beta");
    const std::unique_ptr<wxMenu> menu = window->make_edit_context_menu();

    choose(*menu, wxID_SELECTALL);
    long from = 0, to = 0;
    window->notefield->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 10);

    window->notefield->SetSelection(6, 10);
    choose(*menu, wxID_CUT);
    EXPECT_EQ(editor_text(), "alpha ");
    EXPECT_EQ(status(), "Modified");

    window->notefield->SetSelection(0, 5);
    choose(*menu, wxID_COPY);
    window->notefield->SetInsertionPointEnd();
    choose(*menu, wxID_PASTE);
    // The toolkit may hand the clipboard's text over asynchronously.
    for (int i = 0; i < 200 && editor_text() != "alpha alpha"; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    EXPECT_EQ(editor_text(), "alpha alpha");
}

}  // namespace
}  // namespace pw_editor_test
