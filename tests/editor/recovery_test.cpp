// The recovery draft: what the timer's ticks keep in the store, and the question at start that
// offers a kept draft back.

#include "editor_fixture.h"

#include "logging/line_format.h"
#include "logging/logging.h"
#include "editor/draft_rules.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>

namespace pw_editor_test {
namespace {

// Drives the window's draft timer and its recovery question directly, with no waiting and no
// restart. Drafts are rows keyed by note id: a test types text and calls tick() to have the
// handler write or remove a row, or puts one there with save_draft() and calls recover_draft().
// The window's _draft_content is the other half of the state: it holds the text the store is
// believed to have, so tests check it along with the table. Where a question is expected,
// wxTEST_DIALOG supplies the answer.
class RecoveryTest : public EditorTest {
protected:
    // Calls the handler itself, so a tick happens at a known point and is finished when this
    // returns.
    void tick() {
        wxTimerEvent event(window->draft_timer);
        window->on_draft_timer(event);
    }

    // A missing row gives nullopt, which keeps "no draft" apart from a stored empty draft.
    std::optional<std::string> stored_draft(std::int64_t note_id) {
        const auto row = store::database().fetch_one("SELECT content FROM draft WHERE note_id = ?", {note_id});
        return row ? std::optional<std::string>((*row)[0].as_text()) : std::nullopt;
    }

    // Records the root logger's lines while it lives.
    struct LogRecorder {
        // The ring keeps the 16 latest messages, so a recorder suits only short stretches of
        // logging.
        LogRecorder() : sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)) {
            sink->set_formatter(pagewell::logging::make_line_formatter());
            pagewell::logging::root()->sinks().push_back(sink);
        }
        // Removes the last sink, which is this one only while no sink added later is still there;
        // recorders must end in reverse order.
        ~LogRecorder() { pagewell::logging::root()->sinks().pop_back(); }
        // Counts recorded entries that hold the text, so two hits within one entry still add 1.
        std::size_t count(const std::string& text) const {
            std::size_t n = 0;
            for (const std::string& line : sink->last_formatted())
                n += line.find(text) != std::string::npos;
            return n;
        }
        std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    };

    std::string question(const std::string& name) { return pagewell::editor::recovery_question(name); }
};

TEST_F(RecoveryTest, TicksWriteTheDraftOncePerChangeAndRemoveItWhenTheTextIsBackToTheSavedOne) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    window->open_note(plan, false);
    tick();
    EXPECT_EQ(draft_count(), 0) << "nothing unsaved, nothing written";

    type("d");
    tick();
    EXPECT_EQ(stored_draft(plan), "abcd");
    EXPECT_EQ(window->_draft_content, "abcd");

    // Unchanged text is not written again: a row removed behind the timer's back stays away.
    store::database().execute("DELETE FROM draft");
    // _draft_content still equals the editor's "abcd", so neither tick sees a change to write.
    tick();
    tick();
    EXPECT_EQ(draft_count(), 0);

    type("e");
    tick();
    EXPECT_EQ(stored_draft(plan), "abcde");

    // Takes off "e" and "d", which leaves the saved "abc".
    backspace(2);
    tick();
    EXPECT_EQ(draft_count(), 0) << "the text is the saved one again";
    EXPECT_EQ(window->_draft_content, std::nullopt);
    EXPECT_EQ(stored_content(plan), "abc") << "the note itself is never touched";

    // Closing the pane with a draft stored: the next tick removes it.
    type("x");
    // Stores "abcx" first, so that the tick after the pane is closed has a row to remove.
    tick();
    window->clear_note_editor();
    tick();
    EXPECT_EQ(draft_count(), 0);
}

TEST_F(RecoveryTest, AFailingStoreIsLoggedAtEveryTickAndTheNextWorkingTickWrites) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    window->open_note(plan, false);
    type("d");
    // The trigger makes inserts into draft fail while reads and deletes go on working. Being TEMP,
    // it belongs to this connection and is not kept in the database file.
    store::database().execute(
        "CREATE TEMP TRIGGER refuse_draft BEFORE INSERT ON draft BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    {
        const LogRecorder log;
        tick();
        tick();
        // Two ticks, two entries: a failure that repeats is logged again, not only the first time.
        EXPECT_EQ(log.count("]: Could not write the recovery draft\n"), 2u);
        EXPECT_EQ(log.count(" ERROR root ["), 2u);
        EXPECT_EQ(log.count("disk I/O error"), 2u);
    }
    // Were the text remembered despite the failure, the next tick would take "abcd" as already
    // written and skip it.
    EXPECT_EQ(window->_draft_content, std::nullopt);
    EXPECT_EQ(status(), "Modified") << "the user sees nothing";
    EXPECT_EQ(draft_count(), 0);

    store::database().execute("DROP TRIGGER refuse_draft");
    // Nothing was typed since the failure, so this write can only come from trying again.
    tick();
    EXPECT_EQ(stored_draft(plan), "abcd");
}

TEST_F(RecoveryTest, NoDraftOrADraftEqualToItsNoteAsksNothing) {
    const std::int64_t plan = stored_note("Plan", "abc");
    // This note's content is NULL; below it is paired with an empty draft, and the two must count
    // as equal.
    const std::int64_t empty = stored_note("Empty", std::nullopt);
    open();
    const std::string before = status();
    // An unexpected question would fail the test.
    window->recover_draft();
    EXPECT_EQ(status(), before);

    for (const auto& [id, text] : {std::pair(plan, std::string("abc")), std::pair(empty, std::string())}) {
        store::save_draft(id, text);
        window->recover_draft();
        EXPECT_EQ(draft_count(), 0) << text;
        EXPECT_FALSE(window->note);
    }
}

TEST_F(RecoveryTest, NoDropsTheDraftAndOpensNothing) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    const std::string before = status();
    store::save_draft(plan, "abc and more");
    // The question must appear with exactly this text and caption, and is answered No.
    wxTEST_DIALOG(window->recover_draft(),
                  pw_test::ExpectMessage(wxID_NO, wxs(question("Plan")), wxs("Recover unsaved changes")));
    EXPECT_EQ(draft_count(), 0);
    EXPECT_FALSE(window->note);
    EXPECT_EQ(status(), before);
    EXPECT_EQ(stored_content(plan), "abc");
}

TEST_F(RecoveryTest, YesOpensTheNoteWithTheDraftAsUnsavedChanges) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    // A second note in Work, so that position 1 below shows the draft's own note was picked and
    // not simply the first row.
    stored_note("Other", "o", "", work);
    const std::int64_t plan = stored_note("Plan \"Q1\"", "abc", "", work);
    open();
    store::save_draft(plan, "abc\nrestored");
    // The wording is spelled out here instead of coming from recovery_question(), and shows that
    // quotes in a name go in unescaped.
    wxTEST_DIALOG(window->recover_draft(),
                  pw_test::ExpectMessage(wxID_YES, wxs("Pagewell closed before your changes to \"Plan \"Q1\"\" were "
                                                       "saved. Restore them?"),
                                         wxs("Recover unsaved changes")));
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, plan);
    EXPECT_EQ(window->notetree->GetItemText(window->notetree->GetSelection()).utf8_string(), "Work");
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(window->notelist->GetFirstSelected(), 1);
    EXPECT_EQ(editor_text(), "abc\nrestored");
    EXPECT_EQ(title(), "*Plan \"Q1\" - Pagewell [dev]");
    EXPECT_EQ(label(), "Plan \"Q1\" *");
    EXPECT_EQ(status(), "Unsaved changes restored. Press Ctrl+S to keep them.");
    EXPECT_EQ(stored_content(plan), "abc") << "restored, not saved";

    // Already stored: the next tick writes nothing (a row removed behind its back stays away).
    store::database().execute("DELETE FROM draft");
    tick();
    EXPECT_EQ(draft_count(), 0);
    // Put back so that the save below has a row to remove.
    store::save_draft(plan, "abc\nrestored");

    ASSERT_TRUE(window->save_current_note());
    EXPECT_EQ(stored_content(plan), "abc\nrestored");
    EXPECT_EQ(draft_count(), 0);
}

TEST_F(RecoveryTest, ANoteThatCannotBeRevealedKeepsItsDraft) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    // A directory made after the tree was loaded has no item in it.
    const std::int64_t later = add_category("Later", 1);
    // Moved by SQL, so the note exists while the loaded tree has no item for its folder.
    store::database().execute("UPDATE note SET parent_id = ? WHERE id = ?", {later, plan});
    store::save_draft(plan, "abcd");
    // Two dialogs are expected in this order: the question, then the error that follows Yes.
    wxTEST_DIALOG(window->recover_draft(),
                  pw_test::ExpectMessage(wxID_YES, wxs(question("Plan")), wxs("Recover unsaved changes")),
                  pw_test::ExpectMessage(wxID_OK, wxs("Could not find the note's folder in the current tree."),
                                         wxs("Error")));
    EXPECT_FALSE(window->note);
    EXPECT_EQ(stored_draft(plan), "abcd");
    // The row stays in the store, but the window must not count it as its own draft, since no note
    // was opened.
    EXPECT_EQ(window->_draft_content, std::nullopt);
}

}  // namespace
}  // namespace pw_editor_test
