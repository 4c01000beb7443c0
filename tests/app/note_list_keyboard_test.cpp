// The note list with real keys and the keyboard focus: the main road of one note from Ctrl+N
// to Ctrl+Q, and where the focus goes after opening, refusing and deleting.

#include "note_list_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace pw_app_test {
namespace {

using pw_test::wait_for;

bool has_focus(wxWindow* target) {
    return wait_for([&] { return wxWindow::FindFocus() == target; });
}

class NoteListKeyboardTest : public NoteListTest {
protected:
    void show() {
        pw_test::show_clear_of_others(window, 400);
        // Without a window manager the keyboard follows the pointer.
        sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
        window->notelist->SetFocus();
        ASSERT_TRUE(has_focus(window->notelist));
    }

    wxUIActionSimulator sim;
};

TEST_F(NoteListKeyboardTest, MainRoadFromCtrlNToCtrlQKeepsTheTypedText) {
    prepare_db();
    add_note("Existing", 1);
    open();
    show();

    wxTEST_DIALOG(
        {
            sim.Char('N', wxMOD_CONTROL);
            wait_for([&] { return window->note.has_value(); });
        },
        expect_new_name("note", "Shopping"));
    ASSERT_TRUE(window->note);
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"Existing", "Shopping"}));
    EXPECT_EQ(selected(), std::vector<long>{1});
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(status(), "Saved");
    ASSERT_TRUE(has_focus(window->notefield));

    sim.Text("milk and eggs");
    EXPECT_TRUE(wait_for([&] { return window->notefield->GetValue() == wxs("milk and eggs"); }));
    EXPECT_EQ(status(), "Modified");

    // Ctrl+S is the editor's own key, which saves through this call.
    ASSERT_TRUE(window->save_current_note());
    EXPECT_EQ(status(), "Saved");

    // Yielding may run the idle time that destroys the window: watch it through a weak reference.
    wxWeakRef<wxFrame> still_there(window);
    sim.Char('Q', wxMOD_CONTROL);
    EXPECT_TRUE(wait_for([&] { return !still_there || wxPendingDelete.Member(still_there.get()); }));
    wxTheApp->ProcessIdle();
    ASSERT_FALSE(still_there);
    window = nullptr;
    EXPECT_TRUE(store::database().is_closed());

    const auto stored =
        store::database().fetch_one("SELECT content, kind, parent_id FROM note WHERE name = ?", {"Shopping"});
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0].as_text(), "milk and eggs");
    EXPECT_TRUE((*stored)[1].is_null());
    EXPECT_EQ((*stored)[2].as_int(), 1);
}

TEST_F(NoteListKeyboardTest, FocusGoesToTheEditorOnOpeningAndToTheListOnDeleting) {
    prepare_db();
    for (const char* name : {"a", "b", "c"})
        add_note(name, 1);
    open();
    show();

    select_only(1);
    activate(1);
    EXPECT_TRUE(has_focus(window->notefield));

    // Back in the list, the open note's row only sends the focus back into the editor.
    window->notelist->SetFocus();
    ASSERT_TRUE(has_focus(window->notelist));
    activate(1);
    EXPECT_TRUE(has_focus(window->notefield));

    // A refusal leaves the focus where it was.
    type("unsaved");
    window->notelist->SetFocus();
    ASSERT_TRUE(has_focus(window->notelist));
    select_only(2);
    wxTEST_DIALOG(activate(2), expect_unsaved_question(wxID_CANCEL, "opening another note"));
    pw_test::yield_to_queued();
    EXPECT_EQ(wxWindow::FindFocus(), window->notelist);

    // Deleting the open note closes the editor and gives the list the focus.
    window->notefield->SetFocus();
    ASSERT_TRUE(has_focus(window->notefield));
    select_only(1);
    wxTEST_DIALOG(press(WXK_DELETE), expect_unsaved_question(wxID_NO, "deleting this note"),
                  ExpectDeleteQuestion(wxID_YES));
    EXPECT_TRUE(has_focus(window->notelist));
    EXPECT_EQ(selected(), std::vector<long>{1});
}

}  // namespace
}  // namespace pw_app_test
