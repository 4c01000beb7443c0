// The editor's keys: saving, the time stamp, closing the note, opening the menu, and every other
// key passed on to the control.

#include "edit_keys_fixture.h"

namespace pw_editor_test {
namespace {

using pagewell::text::DateTime;

// Sends key events to the text control through press() and checks which ones the editor keeps for
// itself. A false result means the key was consumed as a command, a true one that it was skipped
// and left to the control. Effects are read from what the fixture records (announced, sounds,
// popups) and from the status, label and stored text. The recordings pile up, so tests clear them
// before the step they want to judge.
TEST_F(EditKeysTest, CtrlSSavesTheTextEvenUnchanged) {
    const std::int64_t plan = open_plan("text");
    // Shift or Alt held along with Ctrl must not stop the save. The cast gives the braced list a
    // single element type, as the combined values are already int.
    for (const int modifiers : {int(wxMOD_CONTROL), wxMOD_CONTROL | wxMOD_SHIFT, wxMOD_CONTROL | wxMOD_ALT}) {
        SCOPED_TRACE(modifiers);
        announced.clear();
        sounds.clear();
        // Overwrites the status so that "Saved" below can only come from this round's save, not
        // from the round before.
        window->SetStatusText(wxs("something else"));
        EXPECT_FALSE(press('S', modifiers));
        EXPECT_EQ(announced, (std::vector<Announcement>{{"note_saved", plan}}));
        EXPECT_EQ(sounds, std::vector<fs::path>{dir / "sounds" / "savenote.wav"});
        EXPECT_EQ(status(), "Saved");
    }

    type(" more");
    ASSERT_EQ(status(), "Modified");
    EXPECT_FALSE(press('S', wxMOD_CONTROL));
    EXPECT_EQ(stored_content(plan), "text more");
    EXPECT_EQ(label(), "Plan");
    EXPECT_EQ(status(), "Saved");
}

TEST_F(EditKeysTest, OtherKeysGoOnToTheControl) {
    open_plan("text");
    // Mostly near misses of the editor's own keys: S without Ctrl, and F10 without Shift. A
    // synthetic key event runs the handlers but types nothing natively, which is why the text is
    // still "text" at the end.
    const struct {
        int key;
        int modifiers;
    } keys[] = {
        {'S', wxMOD_NONE}, {'S', wxMOD_SHIFT},   {'S', wxMOD_ALT},     {WXK_F10, wxMOD_NONE}, {WXK_F10, wxMOD_CONTROL},
        {'A', wxMOD_CONTROL}, {WXK_RETURN, wxMOD_NONE}, {WXK_F4, wxMOD_NONE}, {WXK_DELETE, wxMOD_NONE},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(testing::Message() << k.key << " with " << k.modifiers);
        const bool passed_on = press(k.key, k.modifiers);
#ifdef __WXMSW__
        if (k.key == 'A' && k.modifiers == wxMOD_CONTROL) {
            // wxMSW's text control answers Ctrl+A itself, as the native multi-line edit control
            // would not, and keeps the key: the whole text selected shows that it got the key.
            long from = -1, to = -1;
            window->notefield->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            // "text" is 4 characters long, and the closing mark counts as one more, so the
            // selection ends at 5.
            EXPECT_EQ(to, 4 + CLOSING_MARK);
            continue;
        }
#endif
        EXPECT_TRUE(passed_on);
    }
    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(editor_text(), "text");
    EXPECT_TRUE(window->note);
}

TEST_F(EditKeysTest, F5WritesTheLocalTimeAtTheCaret) {
    open_plan("Call  back");
    // Single-digit fields show the padding and the order: hour 9 and minute 5 become 09:05, day 3
    // of month 4 becomes 03/04. Seconds and milliseconds are set but must not appear.
    DateTime now{2026, 4, 3, 9, 5, 42, 123};
    // The clock captures now by reference, so assigning to now later changes the time the next F5
    // writes.
    window->local_clock = [&now] { return now; };

    // Position 5 lies between the two spaces of "Call  back". The stamp is 16 characters long,
    // which puts the caret at 21 afterwards.
    window->notefield->SetInsertionPoint(5);
    EXPECT_FALSE(press(WXK_F5));
    EXPECT_EQ(editor_text(), "Call 09:05 03/04/2026 back");
    EXPECT_EQ(window->notefield->GetInsertionPoint(), 5 + 16) << "the caret follows the stamp";
    EXPECT_EQ(label(), "Plan *");
    EXPECT_EQ(status(), "Modified");
    EXPECT_TRUE(announced.empty()) << "written, not saved";

    // Any modifiers; the last minute of a year.
    now = DateTime{1999, 12, 31, 23, 59, 0, 0};
    window->notefield->SetInsertionPointEnd();
    EXPECT_FALSE(press(WXK_F5, wxMOD_CONTROL | wxMOD_SHIFT));
    EXPECT_EQ(editor_text(), "Call 09:05 03/04/2026 back23:59 31/12/1999");
}

TEST_F(EditKeysTest, EscClosesANoteWithoutUnsavedTextAtOnce) {
    const std::int64_t plan = open_plan("text");
    EXPECT_FALSE(press(WXK_ESCAPE));
    EXPECT_FALSE(window->note);
    EXPECT_FALSE(window->notefield->IsShown());
    EXPECT_EQ(status(), "Ready");
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_closed", plan}}));
    EXPECT_EQ(sounds, std::vector<fs::path>{dir / "sounds" / "closenote.wav"});
}

TEST_F(EditKeysTest, EscWithUnsavedTextClosesOnlyWhenTheQuestionAllows) {
    const struct {
        int answer;
        bool closed;
        const char* stored;
    } cases[] = {
        {wxID_CANCEL, false, "text"},
        {wxID_NO, true, "text"},
        {wxID_YES, true, "text!"},
    };
    // The order of the cases matters: Yes changes the stored text, so it comes last and the
    // earlier rounds start from "text".
    const std::int64_t plan = open_plan("text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Opening the note again brings back the stored text, even after the cancelled round left
        // "text!" in the editor. Otherwise the Yes round would store more than one exclamation
        // mark.
        window->open_note(plan, false);
        type("!");
        announced.clear();
        // The question is modal and is answered while the key is still being handled, so press()
        // has to run inside wxTEST_DIALOG.
        wxTEST_DIALOG(EXPECT_FALSE(press(WXK_ESCAPE, wxMOD_SHIFT)), ExpectQuestion(c.answer, "closing this note"));
        EXPECT_EQ(stored_content(plan), c.stored);
        if (c.closed) {
            EXPECT_FALSE(window->note);
            // Only the last announcement is compared, which leaves room for a save to be announced
            // before the close.
            EXPECT_EQ(announced.back(), (Announcement{"note_closed", plan}));
        } else {
            ASSERT_TRUE(window->note);
            EXPECT_EQ(editor_text(), "text!");
            EXPECT_EQ(status(), "Modified");
            EXPECT_TRUE(announced.empty());
        }
    }
}

TEST_F(EditKeysTest, TheMenuKeyAndShiftF10OpenTheMenuBelowTheCaret) {
    open_plan();
    // The first line and its break take positions 0 to 10, so 13 is two characters into the second
    // line.
    window->notefield->SetInsertionPoint(13);
    // wxDefaultPosition is what a menu request from the keyboard carries in place of a pointer
    // position. The caret doesn't move during the loop, so one expected point serves all the keys.
    const wxPoint below_caret = window->edit_context_menu_point(wxDefaultPosition);
    // wxMSW reports the menu key as WXK_WINDOWS_MENU; wxGTK may report WXK_MENU.
    const struct {
        int key;
        int modifiers;
    } keys[] = {
        {WXK_WINDOWS_MENU, wxMOD_NONE}, {WXK_MENU, wxMOD_NONE}, {WXK_WINDOWS_MENU, wxMOD_CONTROL},
        {WXK_F10, wxMOD_SHIFT},         {WXK_F10, wxMOD_SHIFT | wxMOD_CONTROL},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(testing::Message() << k.key << " with " << k.modifiers);
        popups.clear();
        EXPECT_FALSE(press(k.key, k.modifiers));
        // Exactly one menu per key press; the assertion also guards the indexing below.
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].control, window->notefield);
        EXPECT_EQ(popups[0].point, below_caret);
        EXPECT_EQ(popups[0].rows.back().label, "Generate Password...");
    }
    EXPECT_EQ(editor_text(), "first line\nsecond line");
}

}  // namespace
}  // namespace pw_editor_test
