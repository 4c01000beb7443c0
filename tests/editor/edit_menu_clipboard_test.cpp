// The editing rows of the editor's menu: enabled as it is shown over the editor, and acting on the
// editor through the display's clipboard.

#include "edit_keys_fixture.h"

#include <wx/clipbrd.h>
#include <wx/utils.h>

namespace pw_editor_test {
namespace {

TEST_F(EditKeysTest, TheEditingRowsStayEnabledAsTheMenuIsShownOverTheEditor) {
    // No text selected, and an empty clipboard.
    open_plan("");
    {
        wxClipboardLocker locked;
        if (!!locked)
            wxTheClipboard->Clear();
    }
    const std::unique_ptr<wxMenu> menu = window->make_edit_context_menu();
    // What showing it over the editor does before the user sees it.
    menu->UpdateUI(window->notefield->GetEventHandler());
    for (const char* label : {"Cut", "Copy", "Paste", "Select All", "Generate Password..."})
        EXPECT_TRUE(menu->IsEnabled(menu_row_id(*menu, label))) << label;
    for (const wxMenuItem* item : menu->GetMenuItems())
        EXPECT_EQ(item->GetItemLabel().utf8_string().find('\t'), std::string::npos) << "no shortcut shown";
}

TEST_F(EditKeysTest, TheEditingRowsActOnTheEditor) {
    open_plan("alpha beta");
    const std::unique_ptr<wxMenu> menu = window->make_edit_context_menu();

    choose_menu_row(*menu, "Select All");
    long from = 0, to = 0;
    window->notefield->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 10 + CLOSING_MARK);

    window->notefield->SetSelection(6, 10);
    choose_menu_row(*menu, "Cut");
    EXPECT_EQ(editor_text(), "alpha ");
    EXPECT_EQ(status(), "Modified");

    window->notefield->SetSelection(0, 5);
    choose_menu_row(*menu, "Copy");
    window->notefield->SetInsertionPointEnd();
    choose_menu_row(*menu, "Paste");
    // The toolkit may hand the clipboard's text over asynchronously.
    for (int i = 0; i < 200 && editor_text() != "alpha alpha"; ++i) {
        pw_test::yield_to_queued();
        wxMilliSleep(10);
    }
    EXPECT_EQ(editor_text(), "alpha alpha");
}

}  // namespace
}  // namespace pw_editor_test
