// Closing the window: the Quit command and the close box ask about unsaved changes first, then
// stop the draft timer, close the database and destroy the window, or leave everything running.

#include "editor_fixture.h"

#include <optional>
#include <stdexcept>

namespace pw_editor_test {
namespace {

// Checks what a close leaves behind when its question is answered, when nothing is unsaved and
// when it is forced. Tests with unsaved text start from modified_plan(), where the stored note
// says "x" while the editor and the draft say "xabc". They close through quit() or Close(), with
// wxTEST_DIALOG supplying the answers, then read closed(), the draft timer and the store. The
// window pointer stays usable after a close, because a destroyed top-level window is only queued
// on wxPendingDelete until the application is idle.
class ClosingTest : public EditorTest {
protected:
    // A window with note "Plan" open and "abc" typed over its stored "x", a draft of it stored.
    std::int64_t modified_plan() {
        const std::int64_t plan = stored_note("Plan", "x");
        open();
        window->open_note(plan, false);
        type("abc");
        // The draft is stored by hand instead of waiting for a timer tick, and the window's own
        // field is set to the same text so that the two agree.
        store::save_draft(plan, "xabc");
        window->_draft_content = "xabc";
        return plan;
    }

    void quit() {
        // The event is handled before ProcessWindowEvent returns, so a test can check the outcome
        // on its next line.
        wxCommandEvent event(wxEVT_MENU, window->quititem->GetId());
        window->ProcessWindowEvent(event);
    }

    bool closed() const { return wxPendingDelete.Member(window); }
};

TEST_F(ClosingTest, CancelOrClosingTheQuestionKeepsTheWindowRunning) {
    const std::int64_t plan = modified_plan();
    wxTEST_DIALOG(quit(), ExpectQuestion(wxID_CANCEL, "closing Pagewell"));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(window->draft_timer.IsRunning());
    EXPECT_FALSE(store::database().is_closed());
    EXPECT_EQ(title(), "*Plan - Pagewell [dev]");
    EXPECT_EQ(editor_text(), "xabc");
    // The draft has to outlive a cancelled close, since the typed text is still unsaved.
    EXPECT_EQ(draft_count(), 1);

    // The close box asks the same.
    wxTEST_DIALOG(window->Close(), ExpectQuestion(wxID_CANCEL, "closing Pagewell"));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(window->draft_timer.IsRunning());
    EXPECT_EQ(stored_content(plan), "x");
}

TEST_F(ClosingTest, DiscardClosesWithoutSavingAndDropsTheDraft) {
    const std::int64_t plan = modified_plan();
    wxTEST_DIALOG(quit(), ExpectQuestion(wxID_NO, "closing Pagewell"));
    EXPECT_TRUE(closed());
    EXPECT_FALSE(window->draft_timer.IsRunning());
    EXPECT_TRUE(store::database().is_closed());
    EXPECT_EQ(stored_content(plan), "x");
    EXPECT_EQ(draft_count(), 0);
}

TEST_F(ClosingTest, SaveSavesThenCloses) {
    const std::int64_t plan = modified_plan();
    wxTEST_DIALOG(window->Close(), ExpectQuestion(wxID_YES, "closing Pagewell"));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(store::database().is_closed());
    EXPECT_EQ(stored_content(plan), "xabc");
    EXPECT_EQ(draft_count(), 0);
}

TEST_F(ClosingTest, AFailedSaveShowsItsErrorAndKeepsTheWindowOpen) {
    modified_plan();
    // The handler throws before the note is saved, so answering Yes leads to a second dialog
    // carrying the exception's text. The two expectations below are met in the order given.
    const store::ScopedHandler failing(store::events::BEFORE_NOTE_SAVE,
                                       [](const store::EventArgs&) { throw std::runtime_error("disk full"); });
    wxTEST_DIALOG(quit(), ExpectQuestion(wxID_YES, "closing Pagewell"),
                  pw_test::ExpectMessage(wxID_OK, wxs("Could not save note: disk full"), wxs("Error")));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(window->draft_timer.IsRunning());
    EXPECT_FALSE(store::database().is_closed());
}

TEST_F(ClosingTest, NothingUnsavedClosesWithoutAQuestion) {
    const std::int64_t plan = stored_note("Plan", "x");
    const std::int64_t list = stored_note("List", "- [ ] a", store::CHECKLIST);
    // The empty optional is a window with no note open; the other two rounds open a text note and
    // a checklist.
    for (const std::optional<std::int64_t> opened : {std::optional<std::int64_t>(), std::optional(plan),
                                                      std::optional(list)}) {
        open();
        if (opened)
            window->open_note(*opened, false);
        // An unexpected question would fail the test.
        quit();
        EXPECT_TRUE(closed());
        EXPECT_TRUE(store::database().is_closed());
        // Idle processing deletes the queued window, so the pointer is cleared before anything can
        // use it again.
        wxTheApp->ProcessIdle();
        window = nullptr;
    }
}

TEST_F(ClosingTest, AForcedCloseAsksNothingAndKeepsTheUnsavedTextAsTheRecoveryDraft) {
    const std::int64_t plan = modified_plan();
    // The stored draft still says "xabc" here, so finding "xabcdef" at the end shows that the
    // close itself wrote the latest text.
    type("def");
    // The session is ending: an unexpected question would fail the test.
    window->Close(true);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(window->draft_timer.IsRunning());
    EXPECT_TRUE(store::database().is_closed());
    EXPECT_EQ(stored_content(plan), "x");
    const auto draft = store::get_draft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->note_id, plan);
    EXPECT_EQ(draft->content, "xabcdef");
}

TEST_F(ClosingTest, AForcedCloseWithNothingUnsavedLeavesNoDraft) {
    const std::int64_t plan = stored_note("Plan", "x");
    open();
    window->open_note(plan, false);
    window->Close(true);
    EXPECT_TRUE(closed());
    EXPECT_EQ(draft_count(), 0);
}

}  // namespace
}  // namespace pw_editor_test
