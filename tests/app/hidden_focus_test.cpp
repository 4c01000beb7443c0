// The keyboard focus after a command hides the control that holds it, with real keys: it lands on
// a shown control, so the window's shortcuts work at once, and the list's current row is the row
// the program selected.

#include "note_list_fixture.h"

#include "store/backup.h"

#include <wx/choicdlg.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace pw_app_test {
namespace {

using pw_test::wait_for;

class HiddenFocusTest : public NoteListTest {
protected:
    void show() {
        pw_test::show_clear_of_others(window, 400);
        // Without a window manager the keyboard follows the pointer.
        sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
        focus(window->notelist);
    }

    void focus(wxWindow* control) {
        control->SetFocus();
        ASSERT_TRUE(has_focus(control));
    }

    static bool has_focus(wxWindow* control) {
        return wait_for([&] { return wxWindow::FindFocus() == control; });
    }

    // The control with the focus is one the user can see.
    bool focus_on_shown_control() {
        wait_for([&] { return wxWindow::FindFocus() != nullptr; });
        const wxWindow* focused = wxWindow::FindFocus();
        return focused && focused->IsShownOnScreen() && wxGetTopLevelParent(const_cast<wxWindow*>(focused)) == window;
    }

    // A real Ctrl+Q ends the window.
    void expect_ctrl_q_closes() {
        wxWeakRef<wxFrame> still_there(window);
        sim.Char('Q', wxMOD_CONTROL);
        EXPECT_TRUE(wait_for([&] { return !still_there || wxPendingDelete.Member(still_there.get()); }))
            << "Ctrl+Q did nothing";
        wxTheApp->ProcessIdle();
        if (!still_there)
            window = nullptr;
    }

    wxUIActionSimulator sim;
};

TEST_F(HiddenFocusTest, EscAfterTheListLostTheOpenNotesRowLeavesTheFocusOnAShownControl) {
    prepare_db();
    for (const char* name : {"a", "b", "c"})
        add_note(name, 1);
    const std::int64_t few = add_category("Few", 1);
    add_note("only", few);
    const std::int64_t none = add_category("None", 1);
    open();
    show();

    struct Case {
        std::int64_t directory;
        wxWindow* focused;
    };
    for (const Case& c : {Case{few, window->notelist}, Case{none, window->notetree}}) {
        window->notetree->SelectItem(window->notetree->GetRootItem());
        select_only(2);
        activate(2);
        ASSERT_EQ(window->notelistpos, 2);
        // The tree moves to a directory with fewer rows; the editor keeps the note and the focus.
        window->notetree->SelectItem(window->category_items.at(c.directory));
        focus(window->notefield);
        sim.Char(WXK_ESCAPE);
        ASSERT_TRUE(wait_for([&] { return !window->note; }));
        EXPECT_TRUE(has_focus(c.focused)) << "the list when it has rows, else the tree";
    }
    expect_ctrl_q_closes();
}

TEST_F(HiddenFocusTest, RestoringWithTheEditorFocusedLeavesTheFocusOnAShownControl) {
    prepare_db();
    add_note("kept", 1);
    ASSERT_TRUE(store::create_backup("test"));
    const std::int64_t later = add_note("later", 1);
    open();
    show();
    select_only(1);
    activate(1);
    ASSERT_EQ(window->note->id, later);
    focus(window->notefield);

    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(0));
    ASSERT_FALSE(window->note);
    EXPECT_EQ(rows(window->notelist), std::vector<std::string>{"kept"});
    EXPECT_TRUE(focus_on_shown_control());
    expect_ctrl_q_closes();
}

TEST_F(HiddenFocusTest, AfterANewNoteIsClosedTheArrowKeysMoveFromItsRow) {
    prepare_db();
    for (const char* name : {"a", "c", "d"})
        add_note(name, 1);
    open();
    show();

    wxTEST_DIALOG(
        {
            sim.Char('N', wxMOD_CONTROL);
            wait_for([&] { return window->note.has_value(); });
        },
        expect_new_name("note", "b"));
    ASSERT_TRUE(has_focus(window->notefield));
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(has_focus(window->notelist));
    EXPECT_EQ(selected(), std::vector<long>{1});
    EXPECT_EQ(window->notelist->GetFocusedItem(), 1);

    sim.Char(WXK_DOWN);
    EXPECT_TRUE(wait_for([&] { return window->notelist->GetFocusedItem() == 2; }));
    EXPECT_EQ(selected(), std::vector<long>{2}) << "the next row only";
}

}  // namespace
}  // namespace pw_app_test
