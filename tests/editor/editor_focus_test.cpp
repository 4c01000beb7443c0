// Where the keyboard focus goes when the editor opens, selects and closes, and a real Ctrl+Q
// with unsaved changes.

#include "editor_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>

namespace pw_editor_test {
namespace {

using pw_test::wait_for;

class FocusTest : public EditorTest {
protected:
    void show() {
        pw_test::show_clear_of_others(window, 400);
        // Without a window manager the keyboard follows the pointer.
        sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
        focus(window->notetree);
    }

    bool focus(wxWindow* target) {
        target->SetFocus();
        return wait_for([&] { return wxWindow::FindFocus() == target; });
    }

    static bool has_focus(wxWindow* target) {
        return wait_for([&] { return wxWindow::FindFocus() == target; });
    }

    wxUIActionSimulator sim;
};

TEST_F(FocusTest, OpeningMovesTheFocusIntoThePaneOnlyWhenAsked) {
    const std::int64_t plan = stored_note("Plan", "text");
    const std::int64_t list = stored_note("List", "- [x] a\n- [ ] b", store::CHECKLIST);
    const std::int64_t empty_list = stored_note("Empty list", "", store::CHECKLIST);
    open();
    show();
    ASSERT_TRUE(has_focus(window->notetree));

    window->open_note(plan, false);
    pw_test::yield_to_queued();
    EXPECT_EQ(wxWindow::FindFocus(), window->notetree);

    window->open_note(plan);
    EXPECT_TRUE(has_focus(window->notefield));

    window->open_note(list);
    EXPECT_TRUE(has_focus(window->checklist));

    window->open_note(empty_list);
    EXPECT_TRUE(has_focus(window->newitemfield));

    // The row only, never the keyboard focus.
    window->open_note(list, false);
    focus(window->notetree);
    window->select_checklist_item(0);
    pw_test::yield_to_queued();
    EXPECT_EQ(wxWindow::FindFocus(), window->notetree);
    EXPECT_EQ(window->checklist->GetFirstSelected(), 0);
}

TEST_F(FocusTest, ClosingThePaneReturnsToTheNotesRow) {
    for (const char* name : {"a", "b", "c"})
        stored_note(name, "");
    open();
    show();
    const std::int64_t b = window->notelist->GetItemData(1);
    window->open_note(b);
    ASSERT_TRUE(has_focus(window->notefield));

    window->notelistpos = 1;
    window->clear_note_editor(true);
    EXPECT_TRUE(has_focus(window->notelist));
    EXPECT_EQ(window->notelist->GetFirstSelected(), 1);
    EXPECT_EQ(window->notelist->GetFocusedItem(), 1) << "the row a screen reader announces";

    // A position that is no row selects nothing; the focus cannot stay in the hidden editor and
    // goes to the list, which has rows.
    window->open_note(b);
    ASSERT_TRUE(has_focus(window->notefield));
    window->notelist->Select(1, false);
    window->notelistpos = 3;
    window->clear_note_editor(true);
    EXPECT_TRUE(has_focus(window->notelist));
    EXPECT_EQ(window->notelist->GetFirstSelected(), -1);
}

TEST_F(FocusTest, CtrlQWithUnsavedChangesAndCancelKeepsTheWindowRunning) {
    const std::int64_t plan = stored_note("Plan", "x");
    open();
    show();
    window->open_note(plan);
    ASSERT_TRUE(has_focus(window->notefield));
    type("abc");

    // Seen first, before the window's own handler asks.
    bool close_requested = false;
    window->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        close_requested = true;
        event.Skip();
    });
    const auto press_ctrl_q = [&] {
        sim.Char('Q', wxMOD_CONTROL);
        return wait_for([&] { return close_requested; });
    };
    bool pressed = false;
    wxTEST_DIALOG(pressed = press_ctrl_q(), ExpectQuestion(wxID_CANCEL, "closing Pagewell"));
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(wxPendingDelete.Member(window));
    EXPECT_TRUE(window->draft_timer.IsRunning());
    EXPECT_FALSE(store::database().is_closed());
    EXPECT_EQ(title(), "*Plan - Pagewell [dev]");
}

}  // namespace
}  // namespace pw_editor_test
