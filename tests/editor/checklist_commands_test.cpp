// The commands on existing checklist items: the list's keys, deleting with its question, moving,
// removing checked items, unchecking all, and the list's pop-up menu.

#include "checklist_fixture.h"

namespace pw_editor_test {
namespace {

// The deselection is asserted before the table runs, because with a row selected Delete would ask
// its question and F2 would open an editor.
TEST_F(ChecklistTest, KeysWithoutASelectedRowDoNothingAndPlainArrowsGoOn) {
    open_checklist("- [ ] a\n- [x] b");
    window->checklist->Select(0, false);
    ASSERT_EQ(selected(), -1);
    struct Case {
        int key;
        int modifiers;
        bool passed_on;
    };
    // The third field is what press_list returns: true when the key goes on to the control.
    // Delete, F2 and Ctrl with an arrow are swallowed even though there is no row to act on; plain
    // arrows and a letter pass through.
    const Case cases[] = {
        {WXK_DELETE, wxMOD_NONE, false}, {WXK_DELETE, wxMOD_SHIFT, false}, {WXK_F2, wxMOD_NONE, false},
        {WXK_F2, wxMOD_CONTROL, false},  {WXK_UP, wxMOD_CONTROL, false},   {WXK_DOWN, wxMOD_CONTROL, false},
        {WXK_UP, wxMOD_NONE, true},      {WXK_DOWN, wxMOD_NONE, true},     {'A', wxMOD_NONE, true},
    };
    for (const Case& c : cases) {
        // An unexpected question fails the test; so would a label editor or a move.
        EXPECT_EQ(press_list(c.key, c.modifiers), c.passed_on) << "key " << c.key << " modifiers " << c.modifiers;
        EXPECT_EQ(window->checklist->GetEditControl(), nullptr);
    }
    // Checked after the whole table, so a Ctrl+Up or Ctrl+Down that swapped the two rows in one of
    // its cases would show here.
    EXPECT_EQ(items(), (Items{{false, "a"}, {true, "b"}}));
    EXPECT_TRUE(announced.empty());

    // With a row selected, plain Up and Down still only move the selection the control's own way.
    select(1);
    EXPECT_TRUE(press_list(WXK_UP));
    EXPECT_EQ(items(), (Items{{false, "a"}, {true, "b"}}));
    EXPECT_TRUE(announced.empty());
}

TEST_F(ChecklistTest, ShiftDeleteAndCtrlF2ActLikeDeleteAndF2) {
    open_checklist("- [ ] buy milk\n- [ ] bread");
    select(0);
    // Starts as true so that the later check proves the assignment inside the dialog macro ran and
    // the key was swallowed.
    bool passed_on = true;
    wxTEST_DIALOG(passed_on = press_list(WXK_DELETE, wxMOD_SHIFT),
                  question(wxID_NO, "Delete \"buy milk\"?", "Delete item"));
    EXPECT_FALSE(passed_on);
    EXPECT_EQ(items().size(), 2u);

    // Answering No left both rows and the selection on row 0, so F2 edits "buy milk" without
    // another select.
    EXPECT_FALSE(press_list(WXK_F2, wxMOD_CONTROL));
    ASSERT_NE(window->checklist->GetEditControl(), nullptr);
    EXPECT_EQ(window->checklist->GetEditControl()->GetValue().utf8_string(), "buy milk");
}

TEST_F(ChecklistTest, EscInTheListOrTheFieldClosesWithTheCloseSound) {
    // The first round finds no window and opens the note; the second reopens that note by its id
    // in the same window, which also shows that closing leaves the window usable.
    for (const bool in_field : {false, true}) {
        SCOPED_TRACE(in_field ? "new-item field" : "list");
        if (!window)
            open_checklist("- [ ] a");
        else
            window->open_note(list_id, false);
        // Cleared after opening, so that the exact comparisons below see only what Esc causes.
        sounds.clear();
        announced.clear();
        // Text is put in the field in both rounds, since closing must drop a half-typed item even
        // when Esc was pressed in the list.
        window->newitemfield->ChangeValue(wxs("half typed"));
        EXPECT_FALSE(press_in(in_field ? static_cast<wxWindow*>(window->newitemfield) : window->checklist, WXK_ESCAPE));
        EXPECT_FALSE(window->note);
        EXPECT_FALSE(checklist_shown());
        EXPECT_EQ(field_text(), "");
        EXPECT_EQ(announced, (std::vector<Announcement>{{"note_closed", list_id}}));
        EXPECT_EQ(sounds, (std::vector<fs::path>{dir / "sounds" / "closenote.wav"}));
    }
    // Other keys in the field go on to it.
    EXPECT_TRUE(press_in(window->newitemfield, 'A'));
}

// The selection keeps its row number where it can. Deleting row 2 of three leaves rows 0 and 1, so
// it falls back to 1; deleting row 0 of two keeps it at 0, now the former second item.
TEST_F(ChecklistTest, DeletingAsksAndSelectsTheRowThatTakesThePlace) {
    open_checklist("- [ ] a\n- [x] b\n- [ ] c");
    select(1);
    // With No as the answer nothing may change, and nothing may be announced either.
    wxTEST_DIALOG(window->delete_checklist_item(), question(wxID_NO, "Delete \"b\"?", "Delete item"));
    EXPECT_EQ(items().size(), 3u);
    EXPECT_TRUE(announced.empty());

    select(2);
    wxTEST_DIALOG(window->delete_checklist_item(), question(wxID_YES, "Delete \"c\"?", "Delete item"));
    EXPECT_EQ(items(), (Items{{false, "a"}, {true, "b"}}));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(stored(), "- [ ] a\n- [x] b");

    select(0);
    wxTEST_DIALOG(window->delete_checklist_item(), question(wxID_YES, "Delete \"a\"?", "Delete item"));
    EXPECT_EQ(items(), (Items{{true, "b"}}));
    EXPECT_EQ(selected(), 0);

    // The last item goes by the key instead of the direct call, on the selection the previous
    // deletion left. An emptied list is stored as an empty text, not as a blank item.
    wxTEST_DIALOG(press_list(WXK_DELETE), question(wxID_YES, "Delete \"b\"?", "Delete item"));
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(beeps.empty());
}

// The selection travels with the moved item: "b" goes from row 1 to row 0, and later back to row
// 1.
TEST_F(ChecklistTest, MovingSwapsWithTheNeighbourAndStopsAtTheEnds) {
    open_checklist("- [ ] a\n- [ ] b\n- [ ] c");
    select(1);
    EXPECT_FALSE(press_list(WXK_UP, wxMOD_CONTROL));
    EXPECT_EQ(stored(), "- [ ] b\n- [ ] a\n- [ ] c");
    EXPECT_EQ(selected(), 0);

    // Drops what the successful move announced, so the empty check after both blocked moves shows
    // that neither was treated as a change.
    announced.clear();
    press_list(WXK_UP, wxMOD_CONTROL);  // already first
    EXPECT_EQ(selected(), 0);
    select(2);
    press_list(WXK_DOWN, wxMOD_CONTROL);  // already last
    EXPECT_EQ(selected(), 2);
    EXPECT_TRUE(announced.empty());

    select(0);
    // The direct call takes the step, 1 for down, and undoes the first move: b, a, c becomes a, b,
    // c again.
    window->move_checklist_item(1);
    EXPECT_EQ(stored(), "- [ ] a\n- [ ] b\n- [ ] c");
    EXPECT_EQ(selected(), 1);
}

// The number in the question counts checked items, here "b" and "d", not selected rows.
TEST_F(ChecklistTest, RemovingCheckedItemsAsksWithTheirNumber) {
    open_checklist("- [ ] a\n- [x] b\n- [ ] c\n- [x] d");
    select(3);
    wxTEST_DIALOG(window->remove_checked_items(), question(wxID_NO, "Remove 2 checked item(s)?", "Remove checked items"));
    EXPECT_EQ(items().size(), 4u);
    EXPECT_TRUE(announced.empty());

    // Row 3 was selected and is itself removed, leaving two rows, so the selection cannot stay and
    // goes to row 0.
    wxTEST_DIALOG(window->remove_checked_items(), question(wxID_YES, "Remove 2 checked item(s)?", "Remove checked items"));
    EXPECT_EQ(items(), (Items{{false, "a"}, {false, "c"}}));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(stored(), "- [ ] a\n- [ ] c");

    // Nothing checked: no question at all.
    announced.clear();
    // Both checked items are gone by now, so the call has to return before it asks; a dialog here
    // would be unexpected.
    window->remove_checked_items();
    EXPECT_TRUE(announced.empty());
}

TEST_F(ChecklistTest, UncheckingAllKeepsTheSelectedRowOrSelectsTheFirst) {
    open_checklist("- [x] a\n- [ ] b\n- [x] c");
    select(2);
    window->uncheck_all_items();
    EXPECT_EQ(stored(), "- [ ] a\n- [ ] b\n- [ ] c");
    EXPECT_EQ(selected(), 2);

    // CheckItem outside a fill raises the same event as a click, so the handler is not muted and
    // beeps once. That is the single beep expected at the end; neither uncheck-all adds one.
    window->checklist->CheckItem(1, true);
    // Without a selected row there is none to keep, so this time row 0 becomes selected.
    window->checklist->Select(2, false);
    window->uncheck_all_items();
    EXPECT_EQ(stored(), "- [ ] a\n- [ ] b\n- [ ] c");
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(beeps, (Beeps{CHECKED_BEEP})) << "only the user's check beeps";
}

TEST_F(ChecklistTest, TheMenusRowsAreEnabledByTheSelectionAndTheChecks) {
    const std::vector<std::string> labels{"Add item",  "Rename\tF2", "Delete\tDel", "Move up\tCtrl+Up",
                                          "Move down\tCtrl+Down", "-", "Remove checked items", "Uncheck all"};
    struct Case {
        const char* content;
        long selected;
        std::vector<bool> enabled;
    };
    // Each list of flags runs parallel to the labels, with the separator counted as enabled.
    // Rename and Delete need a row, the moves also need a neighbour on that side, and the last two
    // need a checked item whatever is selected. With three rows, row 2 allows Move up but not Move
    // down.
    const Case cases[] = {
        {"", -1, {true, false, false, false, false, true, false, false}},
        {"- [ ] a", 0, {true, true, true, false, false, true, false, false}},
        {"- [x] a\n- [ ] b\n- [x] c", -1, {true, false, false, false, false, true, true, true}},
        {"- [x] a\n- [ ] b\n- [x] c", 0, {true, true, true, false, true, true, true, true}},
        {"- [x] a\n- [ ] b\n- [x] c", 1, {true, true, true, true, true, true, true, true}},
        {"- [x] a\n- [ ] b\n- [x] c", 2, {true, true, true, true, false, true, true, true}},
    };
    open_checklist("");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + ", row " + std::to_string(c.selected));
        window->fill_checklist(store::parse_checklist(c.content));
        // Filling leaves no row selected, so the cases with -1 need no step of their own.
        if (c.selected != -1)
            select(c.selected);
        popups.clear();
        request_menu();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].control, window) << "shown from the main window";
        EXPECT_EQ(popups[0].point, wxDefaultPosition) << "at the pointer";
        std::vector<MenuRow> wanted;
        for (std::size_t i = 0; i < labels.size(); ++i)
            wanted.push_back({labels[i], c.enabled[i]});
        EXPECT_EQ(popups[0].rows, wanted);
    }
}

TEST_F(ChecklistTest, AChosenMenuRowRunsOnlyOnceTheMenuHasClosed) {
    open_checklist("- [x] a\n- [ ] b");
    select(0);

    // The hook picks a row while the menu is up. The choice only queues the command, so each part
    // checks the list before pump_pending and again after it.
    while_shown = [&](wxMenu& menu) { choose_menu_row(menu, "Rename\tF2"); };
    request_menu();
    EXPECT_EQ(window->checklist->GetEditControl(), nullptr) << "not while the menu is up";
    pw_test::pump_pending();
    ASSERT_NE(window->checklist->GetEditControl(), nullptr);
    // True cancels the edit, so the label stays "a" for the checks that follow.
    window->checklist->EndEditLabel(true);

    while_shown = [&](wxMenu& menu) { choose_menu_row(menu, "Move down\tCtrl+Down"); };
    request_menu();
    EXPECT_EQ(items(), (Items{{true, "a"}, {false, "b"}}));
    pw_test::pump_pending();
    EXPECT_EQ(stored(), "- [ ] b\n- [x] a");

    // The question comes from the event loop, and the command reads the list as it is then.
    while_shown = [&](wxMenu& menu) { choose_menu_row(menu, "Delete\tDel"); };
    request_menu();
    // The menu was requested with "a" selected on row 1. Selecting row 0 before the queue is
    // pumped makes the question name "b", which proves the row is looked up when the command runs.
    select(0);
    wxTEST_DIALOG(pw_test::pump_pending(), question(wxID_YES, "Delete \"b\"?", "Delete item"));
    EXPECT_EQ(stored(), "- [x] a");

    while_shown = [&](wxMenu& menu) { choose_menu_row(menu, "Uncheck all"); };
    request_menu();
    EXPECT_EQ(stored(), "- [x] a");
    pw_test::pump_pending();
    EXPECT_EQ(stored(), "- [ ] a");
}

}  // namespace
}  // namespace pw_editor_test
