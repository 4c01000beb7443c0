// The checklist pane: what a new item, a check and a label edit store, what they sound, and what
// happens when the store refuses.

#include "checklist_fixture.h"

namespace pw_editor_test {
namespace {

// Ends an in-place label edit with `label` as the control does; true when the edit was allowed.
bool end_label_edit(wxListCtrl* list, long row, const std::string& label) {
    wxListEvent edited(wxEVT_LIST_END_LABEL_EDIT, list->GetId());
    edited.SetEventObject(list);
    edited.m_itemIndex = row;
    edited.m_item.m_text = wxs(label);
    list->ProcessWindowEvent(edited);
    return edited.IsAllowed();
}

TEST_F(ChecklistTest, FillingTheListSoundsNothingAndStoresNothing) {
    list_id = stored_note("Shopping", "- [x] milk\n- [ ] bread\n- [x] eggs", store::CHECKLIST);
    open();
    window->open_note(list_id, false);
    EXPECT_EQ(items(), (Items{{true, "milk"}, {false, "bread"}, {true, "eggs"}}));
    EXPECT_TRUE(beeps.empty());
    EXPECT_EQ(announced, (std::vector<Announcement>{{"note_opened", list_id}}));

    window->replace_checklist_items(items(), 0);
    EXPECT_TRUE(beeps.empty());
    EXPECT_EQ(saves(), 0u) << "the rows read back as they were stored";
}

TEST_F(ChecklistTest, EnterOnABlankFieldAddsNothing) {
    const std::int64_t empty = stored_note("Empty", "", store::CHECKLIST);
    open_checklist("- [ ] milk");
    for (const std::int64_t id : {empty, list_id}) {
        window->open_note(id, false);
        announced.clear();
        const Items before = items();
        add(" \t ");
        EXPECT_EQ(items(), before);
        EXPECT_EQ(field_text(), " \t ") << "the blanks stay for the user to see";
        EXPECT_TRUE(beeps.empty());
        EXPECT_EQ(saves(), 0u);
    }
}

TEST_F(ChecklistTest, ABreakInANewItemOrALabelStaysOnOneLine) {
    open_checklist("");
    add("a\n- [x] b");
    EXPECT_EQ(items(), (Items{{false, "a - [x] b"}}));
    EXPECT_EQ(stored(), "- [ ] a - [x] b");
    EXPECT_EQ(store::parse_checklist(stored()), items()) << "one open item when read back";

    // The control would take the label as typed: it is refused and the one-line form put in.
    EXPECT_FALSE(end_label_edit(window->checklist, 0, "c\r\n- [x] d\u2028e"));
    EXPECT_EQ(items(), (Items{{false, "c - [x] d e"}}));
    pw_test::pump_pending();
    EXPECT_EQ(stored(), "- [ ] c - [x] d e");
}

TEST_F(ChecklistTest, AFailedSaveKeepsTheRowsAndTheNextChangeStoresThemAll) {
    open_checklist("- [ ] a");
    // Another copy of the program deletes the note.
    store::database().execute("DELETE FROM note WHERE id = ?", {list_id});
    wxTEST_DIALOG(add("b"), pw_test::ExpectMessage(wxID_OK,
                                                   wxs("Could not save checklist: Note " + std::to_string(list_id) +
                                                       " does not exist."),
                                                   wxs("Error")));
    EXPECT_EQ(items(), (Items{{false, "a"}, {false, "b"}}));
    EXPECT_EQ(window->note->content, "- [ ] a");

    // Once it is back, the next change writes the whole list, the failed change included.
    store::database().insert("INSERT INTO note (id, name, content, parent_id, kind) VALUES (?, ?, ?, 1, ?)",
                             {list_id, std::string("Shopping"), std::string("- [ ] a"), std::string(store::CHECKLIST)});
    window->checklist->CheckItem(0, true);
    EXPECT_EQ(stored(), "- [x] a\n- [ ] b");
    EXPECT_EQ(window->note->content, "- [x] a\n- [ ] b");
}

TEST_F(ChecklistTest, ADeferredSaveFindsNoChecklistOpenAndDoesNothing) {
    const std::int64_t plan = stored_note("Plan", "text");
    open_checklist("- [ ] a");
    window->checklist->SetItemText(0, wxs("renamed"));
    EXPECT_TRUE(end_label_edit(window->checklist, 0, "renamed"));
    // A text note replaces the checklist before the event loop runs the save.
    window->open_note(plan, false);
    announced.clear();
    pw_test::pump_pending();
    EXPECT_EQ(saves(), 0u);
    EXPECT_EQ(stored(), "- [ ] a");
    EXPECT_EQ(stored_content(plan), "text");
}

TEST_F(ChecklistTest, AnUnchangedListIsNotStored) {
    open_checklist("- [ ] a\n- [ ] b");
    window->save_checklist();
    window->uncheck_all_items();  // nothing was checked
    EXPECT_TRUE(end_label_edit(window->checklist, 1, "b"));
    pw_test::pump_pending();
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(selected(), 0);
}

TEST_F(ChecklistTest, ARefillSelectsARowInsideTheList) {
    open_checklist("");
    const Items abc{{false, "a"}, {true, "b"}, {false, "c"}};
    const std::pair<long, long> cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 2}, {99, 2}};
    for (const auto& [wanted, row] : cases) {
        window->replace_checklist_items(abc, wanted);
        EXPECT_EQ(selected(), row) << "select_index " << wanted;
    }
    EXPECT_EQ(stored(), "- [ ] a\n- [x] b\n- [ ] c");
    window->replace_checklist_items({}, 0);
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_EQ(stored(), "");
}

}  // namespace
}  // namespace pw_editor_test
