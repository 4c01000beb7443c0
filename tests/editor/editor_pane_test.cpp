// Opening notes into the editor pane, the modified state, saving, the unsaved-changes question
// and closing the pane.

#include "editor_fixture.h"

#include "logging/line_format.h"
#include "logging/logging.h"
#include "store/errors.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <stdexcept>

namespace pw_editor_test {
namespace {

using ChecklistRows = std::vector<store::ChecklistItem>;

// Makes every save of the store fail with `message`.
store::ScopedHandler failing_saves(const std::string& message) {
    // The error is thrown from the announcement made before a save, so the caller has to hold the
    // returned object for as long as saves are to fail. The message is captured by value because
    // the handler outlives this call.
    return store::ScopedHandler(store::events::BEFORE_NOTE_SAVE,
                                [message](const store::EventArgs&) { throw std::runtime_error(message); });
}

TEST_F(EditorTest, OpeningATextNoteShowsItsStoredTextUnmodified) {
    const std::int64_t plan = stored_note("Plan", "first line\nsecond line");
    const std::int64_t empty = stored_note("Blank", std::nullopt);
    open();
    // ChangeValue sets the text without raising a text event, so the field holds something that
    // opening a note has to clear.
    window->newitemfield->ChangeValue(wxs("left over"));

    window->open_note(plan, false);
    EXPECT_EQ(editor_text(), "first line\nsecond line");
    EXPECT_TRUE(window->notefield->IsShown());
    EXPECT_TRUE(window->notefieldlabel->IsShown());
    EXPECT_FALSE(checklist_shown());
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_EQ(window->newitemfield->GetValue().utf8_string(), "");
    EXPECT_EQ(label(), "Plan");
    EXPECT_EQ(title(), "Plan - Pagewell [dev]");
    EXPECT_EQ(status(), "Saved");
    EXPECT_EQ(window->_dirty, false);
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, plan);
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_opened", plan}}));
    EXPECT_EQ(sounds, std::vector<fs::path>{dir / "sounds" / "opennote.wav"});

    // A note without any content opens as the empty text, not modified.
    window->open_note(empty, false);
    EXPECT_EQ(editor_text(), "");
    EXPECT_FALSE(window->has_unsaved_changes());
    EXPECT_EQ(label(), "Blank");
    EXPECT_EQ(title(), "Blank - Pagewell [dev]");
    EXPECT_EQ(status(), "Saved");
}

TEST_F(EditorTest, OpeningAChecklistShowsItsItemsOnTheFirstOpenOne) {
    struct Case {
        std::optional<std::string> content;
        ChecklistRows rows;
        long selected;
    };
    // The selected row is the first one not done, so milk done and bread open gives 1. With every
    // row done it falls back to 0, and with no rows, from empty or NULL content alike, it is -1,
    // the list control's value for no selection. An upper-case X counts as done too.
    const Case cases[] = {
        {"- [x] milk\n- [ ] bread\n- [ ] eggs", {{true, "milk"}, {false, "bread"}, {false, "eggs"}}, 1},
        {"- [x] milk\n- [X] bread", {{true, "milk"}, {true, "bread"}}, 0},
        {"", {}, -1},
        {std::nullopt, {}, -1},
    };
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ids.push_back(stored_note("List " + std::to_string(i), cases[i].content, store::CHECKLIST));
    const std::int64_t text_note = stored_note("Plan", "some text");
    open();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        window->open_note(text_note, false);  // a text note in the pane before
        window->newitemfield->ChangeValue(wxs("left over"));
        window->open_note(ids[i], false);
        EXPECT_EQ(window->checklist_items(), cases[i].rows);
        EXPECT_EQ(window->checklist->GetFirstSelected(), cases[i].selected);
        EXPECT_TRUE(checklist_shown());
        EXPECT_FALSE(window->notefield->IsShown());
        EXPECT_EQ(editor_text(), "");
        EXPECT_EQ(window->newitemfield->GetValue().utf8_string(), "");
        EXPECT_TRUE(window->notefieldlabel->IsShown());
        EXPECT_EQ(label(), "List " + std::to_string(i));
        EXPECT_EQ(status(), "Saved");
        EXPECT_TRUE(window->is_checklist_open());
        EXPECT_FALSE(window->has_unsaved_changes());
        EXPECT_EQ(announced.back(), (Announcement{"note_opened", ids[i]}));
    }

    // And back to a text note: the checklist goes.
    window->open_note(text_note, false);
    EXPECT_FALSE(checklist_shown());
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_TRUE(window->notefield->IsShown());
    EXPECT_EQ(editor_text(), "some text");
}

// The editor is reloaded from the store even though the text was changed, so the typed part is
// lost: "stored typed" becomes "stored" again, with the unmodified marks.
TEST_F(EditorTest, ReopeningTheOpenNoteReloadsItWithoutAQuestion) {
    const std::int64_t plan = stored_note("Plan", "stored");
    open();
    window->open_note(plan, false);
    type(" typed");
    ASSERT_TRUE(window->has_unsaved_changes());

    // An unexpected question would fail the test.
    window->open_note(plan, false);
    EXPECT_EQ(editor_text(), "stored");
    EXPECT_EQ(title(), "Plan - Pagewell [dev]");
    EXPECT_EQ(status(), "Saved");
}

TEST_F(EditorTest, OpeningAMissingNoteLeavesTheOpenOne) {
    const std::int64_t plan = stored_note("Plan", "stored");
    open();
    window->open_note(plan, false);
    announced.clear();
    // The identifier is 100 past the note stored above. The exception reaches the caller, and the
    // pane must still show the earlier note afterwards.
    EXPECT_THROW(window->open_note(plan + 100, false), store::NoteDoesNotExist);
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, plan);
    EXPECT_EQ(editor_text(), "stored");
    EXPECT_TRUE(announced.empty());
}

TEST_F(EditorTest, TypingMarksTheNoteModifiedAndDeletingItAgainClearsTheMarks) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    window->open_note(plan, false);

    type("d");
    EXPECT_TRUE(window->has_unsaved_changes());
    EXPECT_EQ(label(), "Plan *");
    EXPECT_EQ(title(), "*Plan - Pagewell [dev]");
    EXPECT_EQ(status(), "Modified");

    // Further typing does not rewrite the state: another command's status text stays.
    window->SetStatusText(wxs("Copied 1 note(s). Paste with Ctrl+V."));
    type("e");
    EXPECT_EQ(status(), "Copied 1 note(s). Paste with Ctrl+V.");

    // The text is "abcde" by now, so removing the last two characters gives back "abc", which
    // equals the stored text. The modified state has to follow the text itself and not merely the
    // fact that something was typed.
    backspace(2);
    EXPECT_EQ(editor_text(), "abc");
    EXPECT_FALSE(window->has_unsaved_changes());
    EXPECT_EQ(label(), "Plan");
    EXPECT_EQ(title(), "Plan - Pagewell [dev]");
    EXPECT_EQ(status(), "Saved");
}

TEST_F(EditorTest, ModifiedMeansAnyDifferenceFromTheStoredText) {
    const std::int64_t plan = stored_note("Plan", "Line\n");
    open();
    window->open_note(plan, false);
    // A missing line end, a change of case only, an added space and an added line end: none may be
    // trimmed or folded away by the comparison.
    for (const char* text : {"Line", "line\n", "Line\n ", "Line\n\n"}) {
        // SetValue raises a text event, unlike ChangeValue, so the state is worked out anew here
        // and again when the stored text is put back.
        window->notefield->SetValue(wxs(text));
        EXPECT_TRUE(window->has_unsaved_changes()) << text;
        EXPECT_EQ(status(), "Modified") << text;
        window->notefield->SetValue(wxs("Line\n"));
        EXPECT_EQ(status(), "Saved") << text;
    }
}

TEST_F(EditorTest, SavingWritesTheTextDropsTheDraftAndShowsSaved) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    window->open_note(plan, false);
    type(" more");
    // The draft is behind the editor's "abc more", so the stored content checked below can only
    // have come from the control. The window's own copy is set by hand to match the row in the
    // table.
    store::save_draft(plan, "abc mo");
    window->_draft_content = "abc mo";
    announced.clear();

    EXPECT_TRUE(window->save_current_note());
    EXPECT_EQ(stored_content(plan), "abc more");
    EXPECT_EQ(window->note->content, "abc more");
    EXPECT_EQ(draft_count(), 0);
    EXPECT_EQ(window->_draft_content, std::nullopt);
    EXPECT_FALSE(window->has_unsaved_changes());
    EXPECT_EQ(title(), "Plan - Pagewell [dev]");
    EXPECT_EQ(status(), "Saved");
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_saved", plan}}));
    EXPECT_EQ(sounds.back(), dir / "sounds" / "savenote.wav");

    // An unchanged note is saved all the same.
    window->SetStatusText(wxs("Ready"));
    // The status was set to another text first, so seeing "Saved" again proves that this call
    // rewrote it. The two announcements are one from each call.
    EXPECT_TRUE(window->save_current_note());
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(status(), "Saved");
}

// With no note open the call still returns true, since there is nothing that could be lost, and it
// leaves the status text and the announcements alone.
TEST_F(EditorTest, SavingWithNoNoteOpenChangesNothing) {
    stored_note("Plan", "abc");
    open();
    window->SetStatusText(wxs("Folder: Pagewell"));
    EXPECT_TRUE(window->save_current_note());
    EXPECT_EQ(status(), "Folder: Pagewell");
    EXPECT_TRUE(announced.empty());
}

TEST_F(EditorTest, AFailingSaveShowsItsErrorAndKeepsEverything) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    window->open_note(plan, false);
    type("d");
    store::save_draft(plan, "abcd");
    const store::ScopedHandler failing = failing_saves("disk I/O error");

    // Starts as the opposite of the expected result, so the check below fails if the call inside
    // the macro never assigns it.
    bool saved = true;
    wxTEST_DIALOG(saved = window->save_current_note(),
                  pw_test::ExpectMessage(wxID_OK, wxs("Could not save note: disk I/O error"), wxs("Error")));
    EXPECT_FALSE(saved);
    EXPECT_EQ(stored_content(plan), "abc");
    // The note in memory must keep the old content just as the database does, and the draft
    // survives, so nothing typed is lost and the save can be tried again.
    EXPECT_EQ(window->note->content, "abc");
    EXPECT_EQ(editor_text(), "abcd");
    EXPECT_EQ(title(), "*Plan - Pagewell [dev]");
    EXPECT_EQ(status(), "Modified");
    EXPECT_EQ(draft_count(), 1);
}

TEST_F(EditorTest, NoQuestionWithoutUnsavedChanges) {
    const std::int64_t plan = stored_note("Plan", "abc");
    const std::int64_t list = stored_note("List", "- [ ] a", store::CHECKLIST);
    open();
    // An unexpected question would fail the test.
    EXPECT_TRUE(window->confirm_unsaved_changes("opening another note"));
    window->open_note(plan, false);
    EXPECT_TRUE(window->confirm_unsaved_changes("opening another note"));
    window->open_note(list, false);
    EXPECT_TRUE(window->confirm_unsaved_changes("closing Pagewell"));
}

TEST_F(EditorTest, TheQuestionsAnswersSaveDiscardOrStop) {
    struct Case {
        int answer;
        bool goes_on;
        const char* stored;
        std::int64_t drafts_left;
        const char* status;
    };
    // After typing "d" the text is "abcd". Yes stores it and drops the draft, No drops the draft
    // and leaves "abc" stored, and Cancel touches neither, so its draft remains. The status stays
    // "Modified" after No because the editor still differs from the store.
    const Case cases[] = {
        {wxID_YES, true, "abcd", 0, "Saved"},
        {wxID_NO, true, "abc", 0, "Modified"},     // the text stays for the caller to replace
        {wxID_CANCEL, false, "abc", 1, "Modified"},  // also what closing the box gives
    };
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // An earlier pass may have stored "abcd" or left the editor modified. Writing "abc" back
        // and reopening the note gives each answer the same starting point; reopening the open
        // note asks nothing.
        store::update_note_content(plan, "abc");
        window->open_note(plan, false);
        type("d");
        store::save_draft(plan, "abcd");
        window->_draft_content = "abcd";

        bool goes_on = !c.goes_on;
        wxTEST_DIALOG(goes_on = window->confirm_unsaved_changes("opening another note"),
                      ExpectQuestion(c.answer, "opening another note"));
        EXPECT_EQ(goes_on, c.goes_on);
        EXPECT_EQ(stored_content(plan), c.stored);
        EXPECT_EQ(draft_count(), c.drafts_left);
        // The window's copy has to go exactly when the stored draft goes, so it is present only
        // where one draft is left.
        EXPECT_EQ(window->_draft_content.has_value(), c.drafts_left == 1);
        EXPECT_EQ(editor_text(), "abcd");
        EXPECT_EQ(status(), c.status);
    }
}

// The dialogs are expected in the order given: the question is answered with Yes, then the save
// fails and its message appears. The result is false, as for Cancel, so the caller can tell that
// it must not go on to replace or delete a text that was not stored.
TEST_F(EditorTest, SaveAnswerThatFailsStops) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    window->open_note(plan, false);
    type("d");
    const store::ScopedHandler failing = failing_saves("database is locked");

    bool goes_on = true;
    wxTEST_DIALOG(goes_on = window->confirm_unsaved_changes("deleting this note"),
                  ExpectQuestion(wxID_YES, "deleting this note"),
                  pw_test::ExpectMessage(wxID_OK, wxs("Could not save note: database is locked"), wxs("Error")));
    EXPECT_FALSE(goes_on);
    EXPECT_EQ(editor_text(), "abcd");
    EXPECT_EQ(status(), "Modified");
}

TEST_F(EditorTest, DiscardingTheDraftNeverFailsToItsCaller) {
    const std::int64_t plan = stored_note("Plan", "abc");
    open();
    store::save_draft(plan, "abcd");
    window->_draft_content = "abcd";
    // Without its table the draft cannot be cleared, so the database work behind discard_draft
    // fails and the method has to deal with the error itself.
    store::database().execute("DROP TABLE draft");

    auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    records->set_formatter(pagewell::logging::make_line_formatter());
    auto logger = pagewell::logging::root();
    logger->sinks().push_back(records);
    EXPECT_NO_THROW(window->discard_draft());
    // Removes the sink pushed above, which is still the last one. EXPECT_NO_THROW does not leave
    // the test when it fails, so the shared logger is restored in either case.
    logger->sinks().pop_back();

    // Kept, so that the next tick of the draft timer tries again.
    EXPECT_EQ(window->_draft_content, "abcd");
    const auto lines = records->last_formatted();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Could not clear the recovery draft\n"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no such table"), std::string::npos) << lines[0];
}

TEST_F(EditorTest, ClosingThePaneEmptiesItAndAnnouncesOnlyWhenAsked) {
    const std::int64_t plan = stored_note("Plan", "abc");
    const std::int64_t list = stored_note("List", "- [ ] a\n- [x] b", store::CHECKLIST);
    open();

    window->open_note(plan, false);
    type("d");
    store::save_draft(plan, "abcd");
    announced.clear();
    // True asks for the announcement. No question is put although the text is modified: the editor
    // is simply emptied, so asking beforehand is left to the caller.
    window->clear_note_editor(true);
    EXPECT_FALSE(window->note);
    EXPECT_EQ(editor_text(), "");
    EXPECT_FALSE(window->notefield->IsShown());
    EXPECT_FALSE(window->notefieldlabel->IsShown());
    EXPECT_EQ(label(), "");
    EXPECT_EQ(title(), "Pagewell [dev]");
    EXPECT_EQ(status(), "Ready");
    EXPECT_EQ(window->_dirty, false);
    EXPECT_EQ(draft_count(), 1) << "the draft is the callers' business";
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_closed", plan}}));
    EXPECT_EQ(sounds.back(), dir / "sounds" / "closenote.wav");

    window->open_note(list, false);
    window->newitemfield->ChangeValue(wxs("half typed"));
    announced.clear();
    window->clear_note_editor();
    EXPECT_FALSE(checklist_shown());
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_EQ(window->newitemfield->GetValue().utf8_string(), "");
    EXPECT_FALSE(window->is_checklist_open());
    EXPECT_TRUE(announced.empty());

    // Nothing open: nothing to announce.
    window->SetStatusText(wxs("Backup restored."));
    window->clear_note_editor(true);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(status(), "Ready");
}

TEST_F(EditorTest, ClosingThePaneSelectsTheNotesRowOnlyWhenItIsARow) {
    for (const char* name : {"a", "b", "c"})
        stored_note(name, "");
    open();
    ASSERT_EQ(window->notelist->GetItemCount(), 3);
    // With three rows, 0 to 2 are valid. Of these positions only 1 is a row; 3 is the first one
    // past the end, and the negative ones must select nothing either.
    for (const int pos : {-1, 1, 3, 7, -2}) {
        SCOPED_TRACE(pos);
        // Clears what the pass for position 1 left selected, which the next pass would otherwise
        // mistake for its own result.
        for (long row = 0; row < 3; ++row)
            window->notelist->Select(row, false);
        window->notelistpos = pos;
        window->clear_note_editor();
        EXPECT_EQ(window->notelist->GetFirstSelected(), pos == 1 ? 1 : -1);
        // The position itself is not reset, not even when it names no row.
        EXPECT_EQ(window->notelistpos, pos);
    }
}

}  // namespace
}  // namespace pw_editor_test
