// Real key presses in the editor, through the X server: the toolkit's codes for the menu key and
// Shift+F10 reach the editor's menu, Ctrl+S saves, and plain typing still types.

#include "edit_keys_fixture.h"

#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

namespace pw_editor_test {
namespace {

using pw_test::wait_for;

class RealKeysTest : public EditKeysTest {
protected:
    // Presses a key in the editor until `arrived`, at most three times. Test programs running
    // beside this one may take the display's keyboard focus for their own windows for a moment, so
    // each try first brings the pointer and the focus back; a key the editor mishandles still
    // fails all three.
    template <class Arrived>
    void press_real(int key, int modifiers, Arrived arrived, const char* what) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Without a window manager the keyboard follows the pointer.
            sim.MouseMove(window->notefield->GetScreenRect().GetPosition() + wxPoint(10, 10));
            wxPoint unused;
            wait_for([&] { return wxFindWindowAtPointer(unused) == window->notefield; });
            window->notefield->SetFocus();
            wait_for([&] { return wxWindow::FindFocus() == window->notefield; });
            sim.Char(key, modifiers);
            if (wait_for(arrived, 20))
                return;
        }
        ADD_FAILURE() << what << " never reached the editor";
    }

#ifdef __WXMSW__
    // Shows each menu, closed again at once, where the fixture only records it. On Windows the
    // menu's own loop takes the menu key's release; a menu only recorded leaves that release to
    // the window, and the system then asks the window for its menu a second time.
    void show_the_menus() {
        window->show_popup = [record = window->show_popup](wxWindow& control, wxMenu& menu, const wxPoint& point) {
            record(control, menu, point);
            // Ended from within the menu's own loop, wherever the keyboard is: an Esc typed while
            // a window of a test beside this one has the keyboard would leave the menu open.
            wxTimer closer;
            closer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { ::EndMenu(); });
            closer.Start(300);
            control.PopupMenu(&menu, point);
        };
    }
#endif

    wxUIActionSimulator sim;
};

TEST_F(RealKeysTest, RealKeysReachTheEditorsCommands) {
    const std::int64_t plan = open_plan("text");
    show_clear_of_others();
    window->notefield->SetInsertionPointEnd();

#ifdef __WXMSW__
    show_the_menus();
    // The keyboard's menu key (VK_APPS); wxMSW has no key behind WXK_MENU.
    const int menu_key = WXK_WINDOWS_MENU;
#else
    // The X server's Menu key; wxGTK reports it as WXK_MENU, not as wxMSW's WXK_WINDOWS_MENU.
    const int menu_key = WXK_MENU;
#endif
    press_real(menu_key, wxMOD_NONE, [&] { return popups.size() == 1; }, "the menu key");
    press_real(WXK_F10, wxMOD_SHIFT, [&] { return popups.size() == 2; }, "Shift+F10");

    press_real('s', wxMOD_NONE, [&] { return editor_text() == "texts"; }, "a plain s");
    press_real('s', wxMOD_CONTROL, [&] { return !announced.empty(); }, "Ctrl+S");
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_saved", plan}}));
    EXPECT_EQ(stored_content(plan), "texts");
    EXPECT_EQ(popups.size(), 2u);
}

}  // namespace
}  // namespace pw_editor_test
