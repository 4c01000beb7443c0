// The checklist's list control: filling it without the check-box handler acting, reading it back
// and selecting a row.

#include "editor_fixture.h"

#include <algorithm>

namespace pw_editor_test {
namespace {

using Items = std::vector<store::ChecklistItem>;

TEST_F(EditorTest, FillingShowsTheItemsInOrderAndReadsThemBack) {
    open();
    // The blanks around "spaced" and the non-ASCII letter must come back unchanged, so reading may
    // neither trim nor convert with loss.
    const Items items{{false, "buy milk"}, {true, "bread"}, {false, " spaced "}, {true, "Über"}};

    // Every check-box event that the filling raises must find the handler muted.
    std::vector<bool> muted_when_raised;
    // Notes the flag at the moment of each event, as it is already false again once the fill
    // returns. Skip lets the event go on to the window's own handler.
    const auto record = [&](wxListEvent& event) {
        muted_when_raised.push_back(window->_filling_checklist);
        event.Skip();
    };
    window->checklist->Bind(wxEVT_LIST_ITEM_CHECKED, record);
    window->checklist->Bind(wxEVT_LIST_ITEM_UNCHECKED, record);

    window->fill_checklist(items);
    EXPECT_FALSE(window->_filling_checklist);
    EXPECT_EQ(window->checklist_items(), items);
    EXPECT_EQ(window->checklist->GetItemText(3).utf8_string(), "Über");
    EXPECT_TRUE(window->checklist->IsItemChecked(1));
    // Filling selects nothing; callers that want a row selected do so afterwards.
    EXPECT_EQ(window->checklist->GetFirstSelected(), -1);
    EXPECT_FALSE(muted_when_raised.empty()) << "the control reports the checks it is given";
    // all_of is also true for an empty vector, so this proves something only together with the
    // check before it that events were raised.
    EXPECT_TRUE(std::all_of(muted_when_raised.begin(), muted_when_raised.end(), [](bool m) { return m; }));

    // A refill replaces the rows; no items leave none.
    window->fill_checklist({{true, "only"}});
    EXPECT_EQ(window->checklist_items(), (Items{{true, "only"}}));
    window->fill_checklist({});
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_TRUE(window->checklist_items().empty());
    // The flag must be reset after an empty fill too, or later checks by the user would be
    // ignored.
    EXPECT_FALSE(window->_filling_checklist);
}

// Selection and focus are separate states in a list control, so both are checked after each call.
TEST_F(EditorTest, SelectingARowMakesItTheOnlySelectedAndTheFocusedRow) {
    open();
    window->fill_checklist({{false, "a"}, {false, "b"}, {false, "c"}});
    window->select_checklist_item(2);
    EXPECT_EQ(window->checklist->GetFirstSelected(), 2);
    EXPECT_EQ(window->checklist->GetFocusedItem(), 2);
    window->select_checklist_item(0);
    EXPECT_EQ(window->checklist->GetFirstSelected(), 0);
    // Searches for a selected row after row 0; -1 shows that row 2 lost its selection.
    EXPECT_EQ(window->checklist->GetNextSelected(0), -1);
    EXPECT_EQ(window->checklist->GetFocusedItem(), 0);
}

// The answer depends on the kind of the open note: no note and a text note both give false, and
// clearing the editor takes it back to false.
TEST_F(EditorTest, AChecklistIsOpenOnlyWhileAChecklistNoteIs) {
    const std::int64_t plan = stored_note("Plan", "text");
    const std::int64_t list = stored_note("List", "- [ ] a", store::CHECKLIST);
    open();
    EXPECT_FALSE(window->is_checklist_open());
    window->open_note(plan, false);
    EXPECT_FALSE(window->is_checklist_open());
    window->open_note(list, false);
    EXPECT_TRUE(window->is_checklist_open());
    window->clear_note_editor();
    EXPECT_FALSE(window->is_checklist_open());
}

}  // namespace
}  // namespace pw_editor_test
