// Deleting a note row with the real Delete key, then moving through what is left with every
// navigation key: the list's own current and selected rows must stay within its rows, so each key
// lands where it should, nothing opens, and the next command still runs.

#include "note_list_fixture.h"

#include <wx/uiaction.h>

#include <algorithm>
#include <ostream>

namespace pw_app_test {
namespace {

using pw_test::wait_for;

struct DeleteCase {
    int rows;           // notes in the directory
    long deleted;       // the row deleted
    long open;          // the row whose note is open before the delete; -1 for none
    friend std::ostream& operator<<(std::ostream& out, const DeleteCase& c) {
        return out << c.rows << " rows, delete row " << c.deleted << ", row " << c.open << " open";
    }
};

// Each row count, the deleted row first, in the middle and last; the open note deleted or not.
const DeleteCase DELETE_CASES[] = {
    {1, 0, 0},   // the only row: nothing is left
    {1, 0, -1},
    {2, 0, 0},   // first
    {2, 1, -1},  // last, leaving one row
    {2, 1, 0},   // last, the open note staying open
    {3, 0, -1},  // first
    {3, 1, 1},   // middle
    {3, 2, -1},  // last
    {3, 2, 1},
};

struct Move {
    int key;
    const char* name;
};

const Move MOVES[] = {{WXK_HOME, "Home"}, {WXK_END, "End"},          {WXK_UP, "Up"},
                      {WXK_DOWN, "Down"}, {WXK_PAGEUP, "Page Up"}, {WXK_PAGEDOWN, "Page Down"}};

const Move SHIFT_MOVES[] = {{WXK_UP, "Up"}, {WXK_HOME, "Home"}, {WXK_END, "End"}, {WXK_DOWN, "Down"}};

// Where a key moves the current row of a list of `rows` rows, each row of which fits on its page.
long moved(int key, long current, long rows) {
    switch (key) {
    case WXK_HOME:
    case WXK_PAGEUP:
        return 0;
    case WXK_END:
    case WXK_PAGEDOWN:
        return rows - 1;
    case WXK_UP:
        return std::max(0L, current - 1);
    default:
        return std::min(rows - 1, current + 1);
    }
}

class NoteListDeleteKeysTest : public NoteListTest, public ::testing::WithParamInterface<DeleteCase> {
protected:
    void show() {
        pw_test::show_clear_of_others(window, 400);
        // Without a window manager the keyboard follows the pointer.
        sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
        window->notelist->SetFocus();
        ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == window->notelist; }));
    }

    // Shift with a navigation key, pressed on the list (landing on row `lands_on` when given):
    // the rows it leaves selected are one run within the list's rows that holds the current row,
    // and the list counts them right.
    void extend_selection(int key, std::optional<long> lands_on = std::nullopt) {
        window->notelist->SetFocus();
        ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == window->notelist; }));
        sim.Char(key, wxMOD_SHIFT);
        if (lands_on)
            EXPECT_TRUE(wait_for([&] { return window->notelist->GetFocusedItem() == *lands_on; }));
        else
            pw_test::yield_to_queued();
        const std::vector<long> rows = selected();
        EXPECT_EQ(window->notelist->GetSelectedItemCount(), static_cast<int>(rows.size()));
        const long count = window->notelist->GetItemCount();
        if (count == 0) {
            EXPECT_TRUE(rows.empty());
            return;
        }
        const long focused = window->notelist->GetFocusedItem();
        ASSERT_FALSE(rows.empty());
        EXPECT_LT(rows.back(), count);
        EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<long>(rows.size())) << "one run of rows";
        EXPECT_TRUE(std::find(rows.begin(), rows.end(), focused) != rows.end()) << "the current row " << focused;
    }

    // Ctrl+N asks for the new note's name, answered with Cancel.
    void expect_ctrl_n_opens_its_dialog(const std::string& after) {
        bool asked = false;
        wxTEST_DIALOG(
            {
                sim.Char('N', wxMOD_CONTROL);
                wait_for([&] { return asked; });
            },
            expect_new_name("note", "", wxID_CANCEL).Noting(asked));
        EXPECT_TRUE(asked) << "Ctrl+N after " << after;
    }

    wxUIActionSimulator sim;
};

TEST_P(NoteListDeleteKeysTest, EveryNavigationKeyWorksAfterTheDelete) {
    const DeleteCase c = GetParam();
    prepare_db();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < c.rows; ++i)
        ids.push_back(add_note(std::string("note ") + static_cast<char>('a' + i), 1));
    open();
    show();

    if (c.open != -1) {
        select_only(c.open);
        activate(c.open);
        ASSERT_EQ(open_id(), ids[static_cast<std::size_t>(c.open)]);
        window->notelist->SetFocus();
        ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == window->notelist; }));
    }
    const std::optional<std::int64_t> open_after =
        c.open == -1 || c.open == c.deleted ? std::nullopt : std::optional(ids[static_cast<std::size_t>(c.open)]);

    // The row to delete is reached with the list's own keys, as the user reaches it.
    sim.Char(WXK_HOME);
    for (long i = 0; i < c.deleted; ++i)
        sim.Char(WXK_DOWN);
    ASSERT_TRUE(wait_for([&] { return selected() == std::vector<long>{c.deleted}; }));
    wxTEST_DIALOG(
        {
            sim.Char(WXK_DELETE);
            wait_for([&] { return window->notelist->GetItemCount() == c.rows - 1; });
        },
        ExpectDeleteQuestion(wxID_YES));
    const long rows_left = c.rows - 1;
    ASSERT_EQ(window->notelist->GetItemCount(), rows_left);

    long current = std::min(c.deleted, rows_left - 1);
    EXPECT_EQ(selected(), current == -1 ? std::vector<long>{} : std::vector<long>{current});
    EXPECT_EQ(window->notelist->GetSelectedItemCount(), current == -1 ? 0 : 1);
    EXPECT_EQ(window->notelist->GetFocusedItem(), current);
    expect_ctrl_n_opens_its_dialog("the delete");

    // Extending the selection from the row the program selected.
    for (const Move& move : SHIFT_MOVES) {
        SCOPED_TRACE(std::string("Shift+") + move.name);
        extend_selection(move.key);
        EXPECT_EQ(open_id(), open_after) << "extending the selection opens nothing";
    }

    for (const Move& move : MOVES) {
        SCOPED_TRACE(move.name);
        // Ctrl+N's dialog took the focus for a while: the keys go to the list again.
        window->notelist->SetFocus();
        ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == window->notelist; }));
        sim.Char(move.key);
        const std::vector<long> expected = rows_left == 0 ? std::vector<long>{} : std::vector<long>{
                                                                                      moved(move.key, current, rows_left)};
        EXPECT_TRUE(wait_for([&] { return selected() == expected; }));
        EXPECT_EQ(selected(), expected);
        EXPECT_EQ(window->notelist->GetSelectedItemCount(), static_cast<int>(expected.size()));
        if (!expected.empty()) {
            current = expected.front();
            EXPECT_EQ(window->notelist->GetFocusedItem(), current);
        }
        EXPECT_EQ(open_id(), open_after) << "moving opens nothing";
        expect_ctrl_n_opens_its_dialog(move.name);
    }
}

INSTANTIATE_TEST_SUITE_P(DeletedRows, NoteListDeleteKeysTest, ::testing::ValuesIn(DELETE_CASES));

// A refill while the list has the keyboard focus: the rows of a longer directory give way to
// those of a shorter one, the selection is extended within the new rows, and the arrow keys work.
TEST_F(NoteListDeleteKeysTest, KeysAfterAnotherDirectoryIsListedMoveFromItsFirstRow) {
    prepare_db();
    const std::int64_t longer = add_category("longer", 1);
    const std::int64_t shorter = add_category("shorter", 1);
    for (const char* name : {"a", "b", "c", "d"})
        add_note(name, longer);
    for (const char* name : {"x", "y"})
        add_note(name, shorter);
    open();
    show();

    window->notetree->SelectItem(window->category_items.at(longer));
    window->notelist->SetFocus();
    ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == window->notelist; }));
    sim.Char(WXK_END);
    ASSERT_TRUE(wait_for([&] { return selected() == std::vector<long>{3}; }))
        << window->notelist->GetItemCount() << " rows, " << selected().size() << " selected, current row "
        << window->notelist->GetFocusedItem();

    window->notetree->SelectItem(window->category_items.at(shorter));
    ASSERT_EQ(rows(window->notelist), (std::vector<std::string>{"x", "y"}));
    {
        SCOPED_TRACE("Shift+End");
        extend_selection(WXK_END, 1);
    }
    {
        SCOPED_TRACE("Shift+Up");
        extend_selection(WXK_UP, 0);
    }
    sim.Char(WXK_DOWN);
    EXPECT_TRUE(wait_for([&] { return selected() == std::vector<long>{1}; }));
    EXPECT_EQ(open_id(), std::nullopt);
}

}  // namespace
}  // namespace pw_app_test
