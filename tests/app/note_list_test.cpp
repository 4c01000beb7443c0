// The note list's commands: a selected row's dates, the column width, creating, activating,
// deleting and renaming notes and checklists, and revealing a note in all three panes.

#include "note_list_fixture.h"

#ifndef _WIN32
#include "support/scoped_time_zone.h"
#endif

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <stdexcept>

namespace pw_app_test {
namespace {

using Rows = std::vector<std::string>;
using Indexes = std::vector<long>;

// A handler that makes the store's change fail, as a full disk or a failing backup would.
store::ScopedHandler failing(const char* event) {
    // The handler ignores its arguments and throws whatever the change was, so the store call
    // fails with "disk full", the text the error boxes below repeat after their "Could not ..."
    // prefix. The result must be kept in a named local, because the failure is meant to last only
    // as long as that object.
    return store::ScopedHandler(event, [](const store::EventArgs&) { throw std::runtime_error("disk full"); });
}

#ifndef _WIN32
// Selecting a row reports dates but must not open the note. The stored times are in UTC: in July
// the zone is two hours ahead, so 07:12 is shown as 09:12 and 12:05 as 14:05.
TEST_F(NoteListTest, SelectedRowShowsItsDatesInLocalTimeWithoutOpeningIt) {
    pw_test::ScopedTimeZone zone(pw_test::CENTRAL_EUROPE);
    prepare_db();
    // The rows are inserted by SQL because the test needs exact timestamps. "a" gets both dates,
    // while "b" gets no modification date, which drops the "Modified" part from its text.
    store::database().insert(
        "INSERT INTO note (name, content, parent_id, created_at, modified_at) VALUES (?, '', 1, ?, ?)",
        {std::string("a"), std::string("2025-07-01 07:12:00"), std::string("2025-07-03 12:05:00")});
    store::database().insert("INSERT INTO note (name, content, parent_id, created_at) VALUES (?, '', 1, ?)",
                             {std::string("b"), std::string("2025-07-01 07:12:00")});
    const std::int64_t c = add_note("c", 1);
    // Both dates are cleared explicitly, so the row has none whatever add_note stored.
    store::database().execute("UPDATE note SET created_at = NULL, modified_at = NULL WHERE id = ?", {c});
    open();

    window->notelist->Select(0);
    EXPECT_EQ(status(), "Modified 14:05 03/07/2025, created 09:12 01/07/2025");
    // Select adds to the selection, so row 0 stays selected here. The status must follow the row
    // just selected, not the first selected one.
    window->notelist->Select(1);
    EXPECT_EQ(status(), "created 09:12 01/07/2025");
    window->notelist->Select(2);
    EXPECT_EQ(status(), "created 09:12 01/07/2025") << "a note without dates leaves the status";
    EXPECT_FALSE(window->note);
    // -1 is the position while no note has been opened; selecting rows must not move it.
    EXPECT_EQ(window->notelistpos, -1);
}
#endif

TEST_F(NoteListTest, EachListsColumnFollowsItsWidth) {
    open();
    for (wxListCtrl* list : {static_cast<wxListCtrl*>(window->notelist), static_cast<wxListCtrl*>(window->checklist)}) {
        // The column is five pixels narrower than the list: 300 gives 295. At a width of 20 that
        // would be 15, and 25 is expected instead, so a very narrow list keeps a usable column.
        for (auto [width, column] : {std::pair{300, 295}, std::pair{20, 25}}) {
            list->SetSize(width, 100);
            // The size event is sent by hand and handled before ProcessEvent returns, so its
            // skipped flag and the column width can be checked at once without waiting for a
            // layout.
            wxSizeEvent sized(list->GetSize(), list->GetId());
            sized.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(sized);
            EXPECT_TRUE(sized.GetSkipped()) << "the default size handling still runs";
            EXPECT_EQ(list->GetColumnWidth(0), column) << width;
        }
    }
}

// New entries go into the directory selected in the tree, with the typed name trimmed, and are
// listed in name order. "Elsewhere" lies in the root and must not appear in any of the expected
// lists.
TEST_F(NoteListTest, CreatingPutsTheNewNoteOrChecklistIntoTheSelectedDirectoryAndOpensIt) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    add_note("Plan", work);
    add_note("Elsewhere", 1);
    open();
    window->notetree->SelectItem(window->category_items.at(work));

    // `typed` goes into the dialog and `name` is what must be stored, so "  Ideas \t" becomes
    // "Ideas". `rows` is the whole list after the case and `row` the index of the new entry in it.
    struct Case {
        wxMenuItem* item;
        const char* word;
        const char* typed;
        const char* name;
        const char* kind;
        Rows rows;
        long row;
    };
    // The cases build on one another and cannot be reordered: each expected list contains the
    // entries made before it.
    const Case cases[] = {
        {window->newnoteitem, "note", "  Ideas \t", "Ideas", "", {"Ideas", "Plan"}, 0},
        {window->newchecklistitem, "checklist", "Groceries", "Groceries", "checklist",
         {"Groceries, checklist", "Ideas", "Plan"}, 0},
        {window->newnoteitem, "note", "zebra", "zebra", "", {"Groceries, checklist", "Ideas", "Plan", "zebra"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // From the second case on a note is already open, but it is unmodified, so the name dialog
        // must come without an unsaved-changes question. A dialog that is not expected here fails
        // the test.
        wxTEST_DIALOG(command(c.item), expect_new_name(c.word, c.typed));
        EXPECT_EQ(rows(window->notelist), c.rows);
        EXPECT_EQ(selected(), Indexes{c.row});
        EXPECT_EQ(window->notelistpos, c.row);
        ASSERT_TRUE(window->note);
        // The id stored with the row links the list to the open note, and the next line reads the
        // database record by the same id.
        EXPECT_EQ(window->note->id, row_id(c.row));
        const store::Note stored = store::get_note(row_id(c.row));
        EXPECT_EQ(stored.name, c.name);
        EXPECT_EQ(stored.kind, c.kind);
        EXPECT_EQ(stored.content, "");
        EXPECT_EQ(stored.parent_id, work);
        EXPECT_EQ(status(), "Saved");
        EXPECT_EQ(window->GetTitle().utf8_string(), std::string(c.name) + " - Pagewell [dev]");
    }
}

// No refusal may leave a trace in the store, list, editor or status. Names are compared after
// trimming and without regard to letter case, across both kinds: "PLAN" as a checklist clashes
// with the note "Plan".
TEST_F(NoteListTest, CreatingRefusesEmptyAndTakenNamesAndAStoreFailure) {
    prepare_db();
    add_note("Plan", 1);
    open();
    struct Case {
        wxMenuItem* item;
        const char* word;
        const char* typed;
        int button;
        // Without a value no error box may follow the name dialog, which is the case when the user
        // cancels it.
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {window->newnoteitem, "note", " \t ", wxID_OK, "Note name cannot be empty."},
        {window->newchecklistitem, "checklist", "", wxID_OK, "Checklist name cannot be empty."},
        {window->newnoteitem, "note", "  plan ", wxID_OK, "That note already exists."},
        {window->newchecklistitem, "checklist", "PLAN", wxID_OK, "That note already exists."},
        {window->newnoteitem, "note", "Fresh", wxID_CANCEL, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // An expected dialog that never comes is a failure too, so the case without an error needs
        // a call of its own with one expectation.
        if (c.error) {
            wxTEST_DIALOG(command(c.item), expect_new_name(c.word, c.typed, c.button), expect_error(*c.error));
        } else {
            wxTEST_DIALOG(command(c.item), expect_new_name(c.word, c.typed, c.button));
        }
    }
    {
        // "Fresh" is neither empty nor taken, so the name checks let it through and only the
        // throwing handler can stop the creation.
        const store::ScopedHandler refusal = failing(store::events::BEFORE_NOTE_CREATE);
        wxTEST_DIALOG(command(window->newchecklistitem), expect_new_name("checklist", "Fresh"),
                      expect_error("Could not create checklist: disk full"));
    }
    // These checks run once for all the attempts above. The count covers the whole table, so it
    // would also reveal a note that was stored but not listed.
    EXPECT_EQ(note_count(), 1);
    EXPECT_EQ(rows(window->notelist), Rows{"Plan"});
    EXPECT_FALSE(window->note);
    EXPECT_EQ(window->notelistpos, -1);
    EXPECT_EQ(status(), "Folder: Pagewell");
}

TEST_F(NoteListTest, CreatingAsksAboutUnsavedChangesBeforeTheName) {
    prepare_db();
    const std::int64_t plan = add_note("Plan", 1);
    open();
    window->open_note(plan);
    type("unsaved");

    // The name dialog is not among the expectations, so Cancel has to end the command before any
    // name is asked for.
    wxTEST_DIALOG(command(window->newnoteitem), expect_unsaved_question(wxID_CANCEL, "creating a note"));
    EXPECT_EQ(note_count(), 1);
    EXPECT_EQ(open_id(), plan);

    // Discard lets the command go on to the name dialog. The new checklist then replaces "Plan" in
    // the editor, and being second in name order it is row 1.
    wxTEST_DIALOG(command(window->newchecklistitem), expect_unsaved_question(wxID_NO, "creating a checklist"),
                  expect_new_name("checklist", "Todo"));
    EXPECT_EQ(rows(window->notelist), (Rows{"Plan", "Todo, checklist"}));
    EXPECT_EQ(open_id(), row_id(1));
}

// After a deletion the same index is selected again, lowered to the last row if it is now past the
// end. Of three rows, deleting row 1 selects 1 and deleting row 2 selects 1; deleting the sole row
// gives -1.
TEST_F(NoteListTest, DeletingSelectsTheRowThatTakesItsPlace) {
    prepare_db();
    open();
    struct Case {
        Rows names;
        long deleted;
        Rows rows_left;
        long takes_place;
    };
    const Case cases[] = {
        {{"a"}, 0, {}, -1},
        {{"a", "b", "c"}, 2, {"a", "b"}, 1},
        {{"a", "b", "c"}, 1, {"a", "c"}, 1},
        {{"a", "b", "c"}, 0, {"b", "c"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names) + " deleting " + std::to_string(c.deleted));
        // A directory of its own, so no note id comes back and every backup is this case's.
        const std::int64_t directory = add_category("case " + std::to_string(c.deleted) + ::testing::PrintToString(c.names), 1);
        for (const std::string& name : c.names)
            add_note(name, directory);
        window->load_notes_for_category(directory);
        select_only(c.deleted);
        // This has to come after select_only, since selecting a row writes its dates into the
        // status. If "before" is still there at the end, no row was selected after the deletion.
        window->SetStatusText(wxs("before"));
        // The id is read before the key press, because afterwards this index belongs to another
        // note or to none.
        const std::int64_t deleted_id = row_id(c.deleted);

        // The macro runs its first argument as a statement and gives no value back, so the result
        // of press is carried out through this variable.
        bool handled = false;
        wxTEST_DIALOG(handled = press(WXK_DELETE), ExpectDeleteQuestion(wxID_YES));
        EXPECT_TRUE(handled);
        EXPECT_EQ(rows(window->notelist), c.rows_left);
        EXPECT_EQ(window->notelistpos, c.takes_place);
        EXPECT_EQ(selected(), c.takes_place == -1 ? Indexes{} : Indexes{c.takes_place});
        EXPECT_EQ(status(), c.takes_place == -1 ? "before" : dates_of_row(c.takes_place));
        EXPECT_THROW(store::get_note(deleted_id), store::NoteDoesNotExist);
        // The backup's name ends in the deleted note's id, which ties it to this deletion; exactly
        // one must have been made.
        EXPECT_EQ(backups_named("delete-note-" + std::to_string(deleted_id)).size(), 1u);
    }
}

// The unsaved-changes question comes first and the delete question second, and the note may be
// touched only after both have been agreed to.
TEST_F(NoteListTest, DeletingTheOpenNoteAsksBothQuestionsAndClosesIt) {
    prepare_db();
    for (const char* name : {"a", "b", "c"})
        add_note(name, 1);
    open();
    select_only(1);
    activate(1);
    const std::int64_t b = row_id(1);
    ASSERT_EQ(open_id(), b);
    type("unsaved");

    // Cancel at the first question, No at the second: the note stays, open with its text.
    wxTEST_DIALOG(press(WXK_DELETE), expect_unsaved_question(wxID_CANCEL, "deleting this note"));
    // Shift does not change what Delete does. Discard at the first question must not throw the
    // text away by itself, because the second question can still stop the deletion, as it does
    // here.
    wxTEST_DIALOG(press(WXK_DELETE, false, true), expect_unsaved_question(wxID_NO, "deleting this note"),
                  ExpectDeleteQuestion(wxID_NO));
    EXPECT_EQ(rows(window->notelist), (Rows{"a", "b", "c"}));
    EXPECT_EQ(open_id(), b);
    EXPECT_EQ(window->notefield->GetValue().utf8_string(), "unsaved");
    // The backup belongs to the confirmed deletion: two abandoned attempts have made none.
    EXPECT_TRUE(backups_named("delete-note-" + std::to_string(b)).empty());

    wxTEST_DIALOG(press(WXK_DELETE), expect_unsaved_question(wxID_NO, "deleting this note"),
                  ExpectDeleteQuestion(wxID_YES));
    EXPECT_FALSE(window->note);
    EXPECT_FALSE(window->notefield->IsShown());
    EXPECT_EQ(window->GetTitle().utf8_string(), "Pagewell [dev]");
    EXPECT_EQ(rows(window->notelist), (Rows{"a", "c"}));
    // "b" was row 1 of three, so "c" moves up into row 1 and is selected there.
    EXPECT_EQ(selected(), Indexes{1});
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(status(), dates_of_row(1));

    // The last row of all: the editor closes to "Ready" and nothing is left to select.
    select_only(0);
    activate(0);
    // The note is open but has no unsaved text, so the delete question comes alone.
    wxTEST_DIALOG(press(WXK_DELETE), ExpectDeleteQuestion(wxID_YES));
    // "c" has moved up to row 0, so the same steps now delete the last note.
    select_only(0);
    activate(0);
    wxTEST_DIALOG(press(WXK_DELETE), ExpectDeleteQuestion(wxID_YES));
    EXPECT_TRUE(rows(window->notelist).empty());
    EXPECT_FALSE(window->note);
    EXPECT_EQ(window->notelistpos, -1);
    // An open editor was closed here, which sets "Ready". When the last row is deleted with no
    // note open, the status is left as it was.
    EXPECT_EQ(status(), "Ready");
}

TEST_F(NoteListTest, AFailedDeleteLeavesListNoteAndPosition) {
    prepare_db();
    add_note("a", 1);
    add_note("b", 1);
    open();
    activate(-1);  // nothing selected: nothing opens
    EXPECT_FALSE(window->note);
    select_only(1);
    activate(1);
    // The handler is installed after the setup and stays until the test ends, so it affects just
    // the deletion below.
    const store::ScopedHandler refusal = failing(store::events::BEFORE_NOTE_DELETE);
    wxTEST_DIALOG(press(WXK_DELETE), ExpectDeleteQuestion(wxID_YES), expect_error("Could not delete note: disk full"));
    EXPECT_EQ(rows(window->notelist), (Rows{"a", "b"}));
    // The note must still be open after the error, so the editor may not be closed before the
    // store has really deleted the note.
    EXPECT_EQ(open_id(), row_id(1));
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(note_count(), 2);
}

// "First" means the lowest row index, not the row selected first or the one an event names.
TEST_F(NoteListTest, WithSeveralRowsSelectedTheFirstIsOpenedDeletedAndRenamed) {
    prepare_db();
    for (const char* name : {"n1", "n2", "n3", "n4", "n5"})
        add_note(name, 1);
    open();
    // Row 4 is selected before row 1 on purpose, so the order of selecting and the order of the
    // indexes disagree.
    window->notelist->Select(4);
    window->notelist->Select(1);
    EXPECT_EQ(selected(), (Indexes{1, 4}));

    // The event names row 4, yet row 1 is opened: the handler goes by the selection and not by the
    // event's index.
    activate(4);
    EXPECT_EQ(open_id(), row_id(1));
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(status(), "Saved");

    // The dialog being filled with "n2" shows which row was taken. Entering the same name changes
    // nothing, so the deletion that follows starts from the same rows.
    wxTEST_DIALOG(press(WXK_F2), expect_rename("n2", "n2"));
    wxTEST_DIALOG(press(WXK_DELETE), ExpectDeleteQuestion(wxID_YES));
    EXPECT_EQ(rows(window->notelist), (Rows{"n1", "n3", "n4", "n5"}));
    // The row in the deleted one's place is selected alone: the other row selected before goes.
    EXPECT_EQ(selected(), (Indexes{1}));
    // The focused item is separate from the selection in a list control, so it is checked on its
    // own.
    EXPECT_EQ(window->notelist->GetFocusedItem(), 1);
}

TEST_F(NoteListTest, KeysOfTheListActOnlyOnTheirOwnKeys) {
    open();
    // Nothing selected: the commands do nothing, but the keys are still theirs.
    EXPECT_TRUE(press(WXK_DELETE));
    EXPECT_TRUE(press(WXK_DELETE, true, true));
    EXPECT_TRUE(press(WXK_F2));
    // The letters belong to the list only together with Ctrl, with or without Shift. Pressed alone
    // they must be passed on.
    for (int key : {'X', 'C', 'V'}) {
        EXPECT_TRUE(press(key, true)) << key;
        EXPECT_TRUE(press(key, true, true)) << key;
        EXPECT_FALSE(press(key)) << key;
    }
    // The braces turn key constants and characters into int, since the loop's list needs a single
    // element type. Return and Down must reach the control itself, which turns them into an
    // activation and a move to the next row.
    for (int key : {int{WXK_RETURN}, int{WXK_DOWN}, int{'A'}, int{'N'}})
        EXPECT_FALSE(press(key)) << key;
}

TEST_F(NoteListTest, ActivatingAnotherRowAsksFirstAndARefusalGoesBackToTheOpenRow) {
    prepare_db();
    for (const char* name : {"a", "b", "c"})
        add_note(name, 1);
    open();
    select_only(0);
    activate(0);
    ASSERT_EQ(open_id(), row_id(0));
    ASSERT_EQ(window->notelistpos, 0);

    // The open note's own row: no question, nothing changes.
    type("unsaved");
    // The text typed above is unsaved, so loading the note again would lose it; the next line
    // checks that it is still there.
    activate(0);
    EXPECT_EQ(window->notefield->GetValue().utf8_string(), "unsaved");

    select_only(2);
    // This text replaces the dates of row 2. The dates of row 0 found below must therefore come
    // from the refusal selecting the open row again.
    window->SetStatusText(wxs("elsewhere"));
    wxTEST_DIALOG(activate(2), expect_unsaved_question(wxID_CANCEL, "opening another note"));
    EXPECT_EQ(selected(), Indexes{0});
    EXPECT_EQ(open_id(), row_id(0));
    EXPECT_EQ(window->notefield->GetValue().utf8_string(), "unsaved");
    EXPECT_EQ(window->notelistpos, 0);
    EXPECT_EQ(status(), dates_of_row(0));

    // Without a row to go back to, the selection stays.
    window->notelistpos = 7;
    // Position 7 is outside the rows 0 to 2, so the refusal has no valid row to select and must
    // leave row 2 alone.
    select_only(2);
    wxTEST_DIALOG(activate(2), expect_unsaved_question(wxID_CANCEL, "opening another note"));
    EXPECT_EQ(selected(), Indexes{2});
    // The position was falsified for the step above; row 0 is where the open note really is.
    window->notelistpos = 0;

    wxTEST_DIALOG(activate(2), expect_unsaved_question(wxID_NO, "opening another note"));
    EXPECT_EQ(open_id(), row_id(2));
    EXPECT_EQ(window->notelistpos, 2);
    // Note "c" is empty, so an empty field shows that the discarded text was not carried over into
    // it.
    EXPECT_EQ(window->notefield->GetValue().utf8_string(), "");
    EXPECT_EQ(status(), "Saved");
}

TEST_F(NoteListTest, RenameRefillsTheListInNameOrderAndKeepsThePosition) {
    prepare_db();
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        add_note(name, 1);
    open();
    select_only(1);
    activate(1);
    const std::int64_t beta = row_id(1);

    wxTEST_DIALOG(press(WXK_F2), expect_rename("Beta", " Zeta "));
    EXPECT_EQ(rows(window->notelist), (Rows{"Alpha", "Gamma", "Zeta"}));
    // The selection follows the note and not the index: "Beta" was row 1 and as "Zeta" sorts last,
    // at row 2, with the same id.
    EXPECT_EQ(selected(), Indexes{2});
    EXPECT_EQ(row_id(2), beta);
    // The position still holds the old index although the open note is now at row 2. Code that
    // relies on notelistpos after a rename has to set it itself.
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(store::get_note(beta).name, "Zeta");
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->name, "Zeta");
    EXPECT_EQ(window->GetTitle().utf8_string(), "Zeta - Pagewell [dev]");
    EXPECT_EQ(window->notefieldlabel->GetLabel().utf8_string(), "Zeta");
    EXPECT_EQ(status(), dates_of_row(2));

    // A change of letter case only is a rename; refusals change nothing.
    wxTEST_DIALOG(press(WXK_F2), expect_rename("Zeta", "zeta"));
    // The check for a taken name must leave out the note being renamed, or "zeta" would clash with
    // its own "Zeta".
    EXPECT_EQ(store::get_note(beta).name, "zeta");
    // The name of another note is refused even in different letter case: "GAMMA" clashes with
    // "Gamma".
    wxTEST_DIALOG(press(WXK_F2), expect_rename("zeta", "GAMMA"), expect_error("There's already a note with this name."));
    wxTEST_DIALOG(press(WXK_F2), expect_rename("zeta", "  "), expect_error("Note name cannot be empty."));
    wxTEST_DIALOG(press(WXK_F2), expect_rename("zeta", "Other", wxID_CANCEL));
    {
        const store::ScopedHandler refusal = failing(store::events::BEFORE_NOTE_RENAME);
        wxTEST_DIALOG(press(WXK_F2), expect_rename("zeta", "Other"), expect_error("Could not rename note: disk full"));
    }
    EXPECT_EQ(store::get_note(beta).name, "zeta");

    // The same name with a blank after it: no store call and no refill, so a note added behind
    // the list's back stays unlisted.
    add_note("Unlisted", 1);
    // "zeta " is trimmed before it is compared with the old name. A refill would show four rows,
    // with "Unlisted" among them.
    wxTEST_DIALOG(press(WXK_F2), expect_rename("zeta", "zeta "));
    EXPECT_EQ(rows(window->notelist), (Rows{"Alpha", "Gamma", "zeta"}));
    EXPECT_EQ(window->notelistpos, 1);
}

TEST_F(NoteListTest, RenameWithNoNoteOpenShowsTheFolderAndRefillsTheTreesDirectory) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    add_note("b", work);
    const std::int64_t moved = add_note("a", work);
    open();
    window->notetree->SelectItem(window->category_items.at(work));
    // Row 0 is "a", although it was added second, because the list is in name order.
    select_only(0);
    // The note leaves the directory behind the list's back: the list that is refilled is the
    // tree's directory's, which no longer holds it.
    store::database().execute("UPDATE note SET parent_id = 1 WHERE id = ?", {moved});
    wxTEST_DIALOG(press(WXK_F2), expect_rename("a", "c"));
    EXPECT_EQ(store::get_note(moved).name, "c");
    EXPECT_EQ(rows(window->notelist), Rows{"b"});
    EXPECT_TRUE(selected().empty());
    // With no note open the status shows the folder path, and here there is no selected row whose
    // dates could replace it.
    EXPECT_EQ(status(), "Folder: Pagewell / Work");
}

TEST_F(NoteListTest, RevealingANoteSelectsItsDirectoryAndRowAndOpensIt) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t ideas = add_category("Ideas", work);
    add_note("first", ideas);
    const std::int64_t target = add_note("second", ideas);
    const std::int64_t in_root = add_note("root note", 1);
    open();
    // Row 5 does not exist, so the 1 expected below can only have been set by revealing the note.
    window->notelistpos = 5;

    EXPECT_TRUE(window->reveal_note(ideas, target));
    const wxTreeItemId ideas_item = window->category_items.at(ideas);
    EXPECT_EQ(window->notetree->GetSelection(), ideas_item);
    // "Ideas" lies inside "Work", so the parent has to be expanded for the selected item to be
    // visible.
    EXPECT_TRUE(window->notetree->IsExpanded(window->category_items.at(work)));
    EXPECT_EQ(rows(window->notelist), (Rows{"first", "second"}));
    EXPECT_EQ(selected(), Indexes{1});
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(open_id(), target);
    EXPECT_EQ(status(), "Saved");

    // A note that is not in the listed directory still opens; the position stays.
    EXPECT_TRUE(window->reveal_note(ideas, in_root));
    // The list shows "Ideas", which has no row for the root note. Nothing is selected, and the
    // position keeps the row of the note revealed before.
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(open_id(), in_root);

    // A directory that the tree does not hold: only the error.
    bool revealed = true;
    wxTEST_DIALOG(revealed = window->reveal_note(999, target),
                  expect_error("Could not find the note's folder in the current tree."));
    EXPECT_FALSE(revealed);
    // The folder is looked up before anything is changed, so a failure leaves the tree, the open
    // note and the position as they were.
    EXPECT_EQ(window->notetree->GetSelection(), ideas_item);
    EXPECT_EQ(open_id(), in_root);
    EXPECT_EQ(window->notelistpos, 1);

    // An item kept for a directory whose item has since gone from the tree.
    window->notetree->Delete(ideas_item);
    // The map can still hold an item for this directory, so finding the id there is not enough:
    // the item must also be found in the tree before it is used.
    wxTEST_DIALOG(revealed = window->reveal_note(ideas, target),
                  expect_error("Could not find the note's folder in the current tree."));
    EXPECT_FALSE(revealed);
}

// Each step first leaves extra rows selected, then lets the program select one. Both the selection
// and the focused row must end on that row alone, or the next command would act on a leftover row
// with a lower index.
TEST_F(NoteListTest, EveryRowTheProgramSelectsIsSelectedAloneAndIsTheCurrentRow) {
    prepare_db();
    for (const char* name : {"a", "b", "c", "d", "e"})
        add_note(name, 1);
    open();
    // The row a screen reader announces and the arrow keys move from.
    const auto current = [&] { return window->notelist->GetFocusedItem(); };
    // Adds rows without deselecting others, unlike select_only, to leave the stray selection each
    // step needs.
    const auto also_select = [&](std::initializer_list<long> extra) {
        for (long row : extra)
            window->notelist->Select(row);
    };

    also_select({0, 4});
    wxTEST_DIALOG(command(window->newnoteitem), expect_new_name("note", "bb"));
    EXPECT_EQ(rows(window->notelist), (Rows{"a", "b", "bb", "c", "d", "e"}));
    EXPECT_EQ(selected(), Indexes{2}) << "new note";
    EXPECT_EQ(current(), 2);

    select_only(0);
    also_select({4});
    // "a" at row 0 becomes "z", the last of six rows, so the selection has to jump to row 5.
    wxTEST_DIALOG(press(WXK_F2), expect_rename("a", "z"));
    EXPECT_EQ(selected(), Indexes{5}) << "rename";
    EXPECT_EQ(current(), 5);

    // The open note "bb" is at row 1 now; a rename leaves the position to the caller.
    window->notelistpos = 1;
    type("unsaved");
    select_only(4);
    // Row 0 now comes first in the selection, so it is the one the activation tries to open. It is
    // not the open note either, so the question still comes.
    also_select({0});
    wxTEST_DIALOG(activate(4), expect_unsaved_question(wxID_CANCEL, "opening another note"));
    EXPECT_EQ(selected(), Indexes{1}) << "refusal";
    EXPECT_EQ(current(), 1);

    window->notelistpos = 3;
    also_select({0, 4});
    // Called directly, this closes the editor without asking about the unsaved text, and selects
    // the row held in notelistpos.
    window->clear_note_editor();
    EXPECT_EQ(selected(), Indexes{3}) << "closing the editor";
    EXPECT_EQ(current(), 3);

    select_only(1);
    also_select({4});
    // The editor has been closed, so only the delete question comes. Row 1 is "bb", and "c" takes
    // its place.
    wxTEST_DIALOG(press(WXK_DELETE), ExpectDeleteQuestion(wxID_YES));
    EXPECT_EQ(selected(), Indexes{1}) << "delete";
    EXPECT_EQ(current(), 1);

    also_select({0, 3});
    // The rows are now b, c, d, e and z, so row 2 is "d". It lies between the stray rows 0 and 3,
    // both of which must be deselected.
    const std::int64_t d = row_id(2);
    ASSERT_TRUE(window->reveal_note(1, d));
    EXPECT_EQ(selected(), Indexes{2}) << "reveal";
    EXPECT_EQ(current(), 2);
}

}  // namespace
}  // namespace pw_app_test
