// Real key presses in the editor, through the X server: the toolkit's codes for the menu key and
// Shift+F10 reach the editor's menu, Ctrl+S saves, and plain typing still types.

#include "edit_keys_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>

namespace pw_editor_test {
namespace {

// Lets the toolkit deliver what the X server has queued, until `done` or about five seconds.
template <class Done>
bool wait_for(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

TEST_F(EditKeysTest, RealKeysReachTheEditorsCommands) {
    const std::int64_t plan = open_plan("text");
    window->Show();
    window->Raise();
    wxUIActionSimulator sim;
    // Without a window manager the keyboard follows the pointer.
    sim.MouseMove(window->notefield->GetScreenRect().GetPosition() + wxPoint(10, 10));
    window->notefield->SetFocus();
    ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == window->notefield; }));
    window->notefield->SetInsertionPointEnd();

    // The X server's Menu key; wxGTK reports it as WXK_MENU, not as wxMSW's WXK_WINDOWS_MENU.
    sim.Char(WXK_MENU);
    EXPECT_TRUE(wait_for([&] { return popups.size() == 1; })) << "the menu key";
    sim.Char(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(wait_for([&] { return popups.size() == 2; })) << "Shift+F10";

    sim.Char('s');
    EXPECT_TRUE(wait_for([&] { return editor_text() == "texts"; })) << "a plain s is typed";
    sim.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(wait_for([&] { return !announced.empty(); }));
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_saved", plan}}));
    EXPECT_EQ(stored_content(plan), "texts");
    EXPECT_EQ(popups.size(), 2u);
}

}  // namespace
}  // namespace pw_editor_test
