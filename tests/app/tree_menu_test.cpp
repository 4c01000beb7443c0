// The directory tree's pop-up menu: the directory it is for, its rows and what each row runs.

#include "popup_menu_fixture.h"

#include "store/categories.h"
#include "store/notes.h"
#include "store/record_rows.h"

#include <wx/uiaction.h>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;

// Compared with the recorded rows as a whole vector, so a missing, extra or reordered row or
// separator fails the test. The root gets no cut, copy, rename or delete row, and paste is
// expected to be greyed out.
const std::vector<MenuRow> ROOT_MENU = {
    CREATE_NOTE_ROW, CREATE_CHECKLIST_ROW, CREATE_DIRECTORY_ROW, SEPARATOR_ROW, PASTE_OFF_ROW, SEPARATOR_ROW,
    {"Import notes into this directory...", true}, {"Export all notes...", true},
};

// Has the four rows the root lacks, and words its export row for one directory instead of for all
// notes.
const std::vector<MenuRow> DIRECTORY_MENU = {
    CREATE_NOTE_ROW, CREATE_CHECKLIST_ROW, CREATE_DIRECTORY_ROW, SEPARATOR_ROW,
    CUT_ROW, COPY_ROW, PASTE_OFF_ROW, RENAME_ROW, DELETE_ROW, SEPARATOR_ROW,
    {"Import notes into this directory...", true}, {"Export directory...", true},
};

class TreeMenuTest : public ShownMenuTest {
protected:
    // The rows go into the database before a test calls open_shown(), so the window finds them
    // when it builds its tree. The base set-up has to run first, because add_category() and
    // add_note() write straight to the database.
    void SetUp() override {
        ShownMenuTest::SetUp();
        // 1 is the id of the root directory, and the tests pass the same 1 to click_on_tree(). The
        // result is root > Work > Sub, with the note Plan in Work.
        work = add_category("Work", 1);
        sub = add_category("Sub", work);
        add_note("Plan", work);
    }

    std::int64_t work = 0, sub = 0;
};

// Two menus are shown in one window, the root's and then Sub's, so the second also proves that the
// rows are built anew for the directory clicked.
TEST_F(TreeMenuTest, TheRootsMenuLacksWhatCannotApplyToItAndAnotherDirectorysHasEveryRow) {
    open_shown();
    click_on_tree(1);
    click_on_tree(sub);

    // Has to be an ASSERT: the lines below index both entries and would read past the end if a
    // menu had not been shown.
    ASSERT_EQ(recorder.shown.size(), 2u);
    EXPECT_EQ(recorder.shown[0].rows, ROOT_MENU);
    EXPECT_EQ(recorder.shown[1].rows, DIRECTORY_MENU);
    for (const PopupRecorder::Shown& menu : recorder.shown) {
        // From the main window, at the pointer.
        EXPECT_EQ(menu.over, window);
        EXPECT_EQ(menu.point, wxDefaultPosition);
    }
}

TEST_F(TreeMenuTest, ARightClickOnEmptySpaceShowsNoMenuAndKeepsTheSelection) {
    open_shown();
    // Work and not the root, where the selection starts: a click that wrongly reset the selection
    // to the root would otherwise go unnoticed.
    select_dir(work);
    click_below_everything(window->notetree);
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_EQ(window->notetree->GetSelection(), item(work));
}

// The recorder's entry holds the selection and the listed notes as they were when the menu came
// up. The checks on the window itself come after it has closed, and show that dismissing the menu
// does not put the old selection back.
TEST_F(TreeMenuTest, ARightClickSelectsTheDirectoryAndListsItsNotesBeforeTheMenuShows) {
    open_shown();
    // The starting point matters: if Work were already selected, the click would prove nothing
    // about moving the selection.
    ASSERT_EQ(window->notetree->GetSelection(), root());

    click_on_tree(work);  // the menu is closed without a choice

    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].tree_selection, item(work));
    EXPECT_EQ(recorder.shown[0].listed, std::vector<std::string>{"Plan"});
    EXPECT_EQ(window->notetree->GetSelection(), item(work));
    EXPECT_EQ(status(), "Folder: Pagewell / Work");
}

TEST_F(TreeMenuTest, TheMenuKeyTakesTheSelectedDirectoryOrElseTheRoot) {
    open_shown();
    select_dir(work);
    // wxDefaultPosition is how wxWidgets marks a context menu request that came from the keyboard
    // and so has no pointer position. The menu's directory must then come from the selection.
    request_menu(window->notetree, wxDefaultPosition);
    // With nothing selected, the second request has to fall back to the root, and the last checks
    // expect it to select the root as well.
    window->notetree->Unselect();
    ASSERT_FALSE(window->notetree->GetSelection().IsOk());
    request_menu(window->notetree, wxDefaultPosition);

    ASSERT_EQ(recorder.shown.size(), 2u);
    EXPECT_EQ(recorder.shown[0].rows, DIRECTORY_MENU);
    EXPECT_EQ(recorder.shown[0].tree_selection, item(work));
    EXPECT_EQ(recorder.shown[1].rows, ROOT_MENU);
    EXPECT_EQ(recorder.shown[1].tree_selection, root());
    EXPECT_EQ(window->notetree->GetSelection(), root());
}

// Unlike the test above, this one sends a real key press, so it also covers the way from the key
// to the menu request.
TEST_F(TreeMenuTest, TheMenuKeyOnTheKeyboardOpensTheSelectedDirectorysMenuOnce) {
    open_shown();
    select_dir(work);
    wxUIActionSimulator sim;
    // Without a window manager the keyboard follows the pointer.
    sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
    window->notetree->SetFocus();
    // The simulated key goes to whichever window has the focus, and the focus may arrive some time
    // after SetFocus(). Without this wait the key could be lost to another window.
    ASSERT_TRUE(pw_test::wait_for([&] { return wxWindow::FindFocus() == window->notetree; }));

#ifdef __WXMSW__
    // wxWidgets has a key code of its own for the context menu key of Windows keyboards.
    sim.Char(WXK_WINDOWS_MENU);
#else
    sim.Char(WXK_MENU);
#endif
    EXPECT_TRUE(pw_test::wait_for([&] { return !recorder.shown.empty(); }));
    // A second menu from another path of the same key would come with the same round of events.
    pw_test::wait_for([] { return false; }, 5);

    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].rows, DIRECTORY_MENU);
    EXPECT_EQ(recorder.shown[0].tree_selection, item(work));
}

// Work is selected and then another directory is clicked, so a command that used the earlier
// selection would be caught. For Sub the export must record its id, for the root "export_category
// 1".
TEST_F(TreeMenuTest, EachRowRunsItsCommandAtOnceForTheDirectoryMeant) {
    const struct {
        const char* label;
        bool on_root;
        // The clip and import entries carry no id. For them the selection check at the end of the
        // loop tells which directory was meant.
        std::vector<std::string> calls;
    } cases[] = {
        {"Cut\tCtrl+X", false, {"clip cut category"}},
        {"Copy\tCtrl+C", false, {"clip copy category"}},
        {"Import notes into this directory...", false, {"import_notes"}},
        {"Export directory...", false, {"export_category " + std::to_string(sub)}},
        {"Import notes into this directory...", true, {"import_notes"}},
        {"Export all notes...", true, {"export_category 1"}},
    };
    open_shown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops what earlier cases recorded, so the comparison below sees this case's calls alone.
        recording->calls.clear();
        select_dir(work);
        // Must come before the click: the menu opens during click_on_tree(), and the choice has to
        // be waiting by then. The label includes the tab and the shortcut text.
        recorder.choose(c.label);
        // Ran inside the menu: nothing deferred is pumped here.
        click_on_tree(c.on_root ? 1 : sub);
        EXPECT_EQ(recording->calls, c.calls);
        EXPECT_EQ(window->notetree->GetSelection(), item(c.on_root ? 1 : sub));
    }
}

TEST_F(TreeMenuTest, TheCreateRowsMakeTheirItemInsideTheDirectoryMeant) {
    open_shown();
    recorder.choose("Create new note directory");
    // The dialog is modal and opens inside the click, so the click is run under wxTEST_DIALOG,
    // which enters the text and confirms with OK. The test fails if no such dialog appears.
    wxTEST_DIALOG(click_on_tree(sub), wxExpectModal<wxTextEntryDialog>(wxs("Deeper"), wxID_OK,
                                                                     wxs("Enter the new note directory name"),
                                                                     wxs("New note directory")));
    recorder.choose("Create new note");
    wxTEST_DIALOG(click_on_tree(work), wxExpectModal<wxTextEntryDialog>(wxs("Idea"), wxID_OK,
                                                                      wxs("Enter the new note name"), wxs("New note")));
    recorder.choose("Create new checklist");
    wxTEST_DIALOG(click_on_tree(sub), wxExpectModal<wxTextEntryDialog>(wxs("Chores"), wxID_OK,
                                                                     wxs("Enter the new checklist name"),
                                                                     wxs("New checklist")));

    // Stays empty if Deeper was not created, which then differs from sub and fails the check.
    std::optional<std::int64_t> deeper_parent;
    for (const store::Category& c : store::get_all_categories())
        if (c.name == "Deeper")
            deeper_parent = c.parent_id;
    EXPECT_EQ(deeper_parent, sub);
    using Named = std::vector<std::pair<std::string, std::string>>;
    Named in_work, in_sub;
    for (const store::Note& n : store::get_notes_by_category(work))
        in_work.emplace_back(n.name, n.kind);
    for (const store::Note& n : store::get_notes_by_category(sub))
        in_sub.emplace_back(n.name, n.kind);
    // Idea comes first although Plan was inserted earlier, so the expected order is not that of
    // insertion. A plain note reads back with an empty kind.
    EXPECT_EQ(in_work, (Named{{"Idea", ""}, {"Plan", ""}}));
    EXPECT_EQ(in_sub, (Named{{"Chores", "checklist"}}));
}

TEST_F(TreeMenuTest, RenameAndDeleteActOnTheDirectoryMeant) {
    open_shown();
    recorder.choose("Rename\tF2");
    wxTEST_DIALOG(click_on_tree(sub),
                  wxExpectModal<wxTextEntryDialog>(wxs("Below"), wxID_OK, std::nullopt, wxs("Rename directory")));
    // Looked up by the old id: renaming must change the row in place and not make a new one.
    EXPECT_EQ(store::get_category_by_id(sub).name, "Below");

    recorder.choose("Delete\tDel");
    wxTEST_DIALOG(click_on_tree(sub),
                  pw_test::ExpectMessage(wxID_YES,
                                         wxs("Are you sure you want to delete this directory and all notes inside it?"),
                                         wxs("Delete directory")));
    // Both sides are checked: the window's map from ids to tree items, and the store, which goes
    // from three directories to two.
    EXPECT_EQ(window->category_items.count(sub), 0u);
    EXPECT_EQ(store::get_all_categories().size(), 2u);  // the root and Work
}

}  // namespace
}  // namespace pw_app_test
