// The search dialog (its layout, searching, choosing and opening a hit) and the search command
// that opens the chosen hit in the main window.

#include "editor/editor_fixture.h"
#include "search_fixture.h"

#include "store/search.h"

#include <wx/sizer.h>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;
using pagewell::app::TreeItemData;
using pagewell::app::wxs;
using pw_editor_test::ExpectQuestion;

// The three notes are picked so that a query settles how many hits there are: "numbers" finds Beta
// report and Gamma, in that order, so row 1 is Gamma; "milk" finds Alpha plan alone. Tests either
// build a SearchDialog on the window and drive it directly, or go through the window's search
// command with run_search_command().
class SearchTest : public pw_editor_test::EditorTest {
protected:
    // Alpha in the root; Beta and Gamma in Work, both holding "numbers".
    void SetUp() override {
        EditorTest::SetUp();
        alpha = stored_note("Alpha plan", "buy milk");
        work = add_category("Work", 1);
        beta = stored_note("Beta report", "quarterly numbers", "", work);
        gamma = stored_note("Gamma", "the plan in numbers", "", work);
        // The window opens last, so that its tree already holds Work. A directory added to the
        // store after this point is unknown to the tree, which one test below relies on.
        open();
    }

    // Sends the search item's menu event straight to the window and answers the dialog through
    // `use`. The hook returns the dialog's result without a real modal loop, so the command has
    // run to its end when this returns. wxTEST_DIALOG reports a failure when the expected dialog
    // does not come up, and also when one comes up that was not expected.
    void run_search_command(std::function<void(SearchDialog&)> use) {
        wxCommandEvent event(wxEVT_MENU, window->searchitem->GetId());
        wxTEST_DIALOG(window->ProcessWindowEvent(event), wxExpectModal<SearchDialog>(std::move(use)));
    }

    // The cast is unchecked and relies on the tree's items carrying TreeItemData. An item without
    // data gives null, so check the result before reading its id.
    const TreeItemData* selected_directory() const {
        return static_cast<const TreeItemData*>(window->notetree->GetItemData(window->notetree->GetSelection()));
    }

    // Collects the whole selection instead of the first row, so that a row left selected beside
    // the expected one shows up as a difference. Without a selection GetFirstSelected() gives -1
    // and the result is empty.
    std::vector<long> selected_note_rows() const {
        std::vector<long> selected;
        for (long i = window->notelist->GetFirstSelected(); i != -1; i = window->notelist->GetNextSelected(i))
            selected.push_back(i);
        return selected;
    }

    std::int64_t alpha = 0, work = 0, beta = 0, gamma = 0;
};

TEST_F(SearchTest, TheDialogOpensEmptyWithItsLayout) {
    SearchDialog dialog(window);

    EXPECT_EQ(dialog.GetParent(), window);
    EXPECT_EQ(dialog.GetTitle().utf8_string(), "Search notes");
    EXPECT_EQ(dialog.GetSize(), wxSize(680, 420));
    EXPECT_FALSE(dialog.HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(dialog.HasFlag(wxCLOSE_BOX));

    EXPECT_EQ(dialog.query_ctrl->GetValue(), wxString());
    // Without this style the field would not raise wxEVT_TEXT_ENTER, and Enter would not start a
    // search.
    EXPECT_TRUE(dialog.query_ctrl->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_EQ(dialog.query_ctrl->GetHint().utf8_string(), "Search note titles and saved content");
    EXPECT_EQ(dialog.search_button->GetLabel().utf8_string(), "Search");
    EXPECT_TRUE(dialog.result_list->HasFlag(wxLC_REPORT));
    EXPECT_TRUE(dialog.result_list->HasFlag(wxLC_SINGLE_SEL));
    ASSERT_EQ(dialog.result_list->GetColumnCount(), 3);
    const char* headings[] = {"Note", "Folder", "Preview"};
    const int widths[] = {170, 226, 226};
    for (int c = 0; c < 3; ++c) {
        wxListItem column;
        // GetColumn() fills in only what the mask asks for; without the text mask the heading
        // would come back empty.
        column.SetMask(wxLIST_MASK_TEXT);
        dialog.result_list->GetColumn(c, column);
        EXPECT_EQ(column.GetText().utf8_string(), headings[c]);
        EXPECT_EQ(dialog.result_list->GetColumnWidth(c), widths[c]) << headings[c];
    }
    EXPECT_EQ(dialog.result_list->GetItemCount(), 0);
    EXPECT_EQ(status_line(dialog), "Enter a search term.");
    EXPECT_EQ(dialog.open_button->GetId(), wxID_OK);
    EXPECT_EQ(dialog.open_button->GetLabel().utf8_string(), "Open");
    EXPECT_FALSE(dialog.open_button->IsEnabled());
    // Close is looked up by its standard id, which is also the one Escape looks for in a wxWidgets
    // dialog. The cast gives null if the window is missing or is not a button, so it is asserted
    // before use.
    auto* close = wxDynamicCast(dialog.FindWindow(wxID_CANCEL), wxButton);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLabel().utf8_string(), "Close");
    // There is no default button, so Enter in the query field has no button to press in place of
    // searching.
    EXPECT_EQ(dialog.GetDefaultItem(), nullptr);
    EXPECT_TRUE(dialog.results.empty());
    EXPECT_FALSE(dialog.get_selected_result());

    // One panel holds every control, in the Tab order; the two buttons come in the platform's
    // order (Close first on GTK).
    ASSERT_EQ(dialog.GetChildren().size(), 1u);
    const wxWindowList& controls = dialog.GetChildren().front()->GetChildren();
    std::vector<wxWindow*> order(controls.begin(), controls.end());
    // The count has to hold before the list is split, because the ranges below reach four places
    // past its beginning.
    ASSERT_EQ(order.size(), 6u);
    const std::vector<wxWindow*> first{dialog.query_ctrl, dialog.search_button, dialog.result_list,
                                       dialog.status_label};
    EXPECT_EQ(std::vector<wxWindow*>(order.begin(), order.begin() + 4), first);
    std::vector<wxWindow*> buttons(order.begin() + 4, order.end());
    EXPECT_TRUE((buttons == std::vector<wxWindow*>{dialog.open_button, close}) ||
                (buttons == std::vector<wxWindow*>{close, dialog.open_button}));
}

// One dialog goes through the cases twice, so each search also has to clear away what the one
// before it left. The second round, for example, starts with an empty query while the two hits of
// "plan" are still listed, and must end with no rows and the prompt. Exactly one hit is chosen
// without the user's help; two hits leave the choice open.
TEST_F(SearchTest, TheStatusLineAndTheChoiceFollowTheNumberOfHits) {
    struct Case {
        const char* query;
        std::vector<std::string> notes;
        const char* status;
        // Stands for three things that must agree: Open is enabled, the dialog has a selected
        // result, and row 0 is selected in the list.
        bool chosen;
    };
    // A query of blanks counts as no query, not as a search without hits. "MILK" shows that case
    // does not matter, and "plan" that both places are searched: it is in Alpha's title but in
    // Gamma's content.
    const Case cases[] = {
        {"", {}, "Enter a search term.", false},
        {" \t ", {}, "Enter a search term.", false},
        {"zebra", {}, "No results.", false},
        {"MILK", {"Alpha plan"}, "1 result.", true},
        {"numbers", {"Beta report", "Gamma"}, "2 results.", false},
        {"plan", {"Alpha plan", "Gamma"}, "2 results.", false},
    };
    SearchDialog dialog(window);
    for (bool by_enter : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + (by_enter ? " by Enter" : " by the button"));
            if (by_enter)
                search_by_enter(dialog, c.query);
            else
                search_by_button(dialog, c.query);
            EXPECT_EQ(rows(dialog.result_list), c.notes);
            EXPECT_EQ(status_line(dialog), c.status);
            EXPECT_EQ(dialog.open_button->IsEnabled(), c.chosen);
            EXPECT_EQ(dialog.get_selected_result().has_value(), c.chosen);
            EXPECT_EQ(selected_rows(dialog), c.chosen ? std::vector<long>{0} : std::vector<long>{});
            // The query stays as typed; searching never clears it.
            EXPECT_EQ(dialog.query_ctrl->GetValue().utf8_string(), c.query);
        }
    }
}

// The rows are compared with a search made directly in the store, so their order has to be the
// store's order too.
TEST_F(SearchTest, EachRowShowsItsHitsNameFolderAndPreview) {
    SearchDialog dialog(window);
    search_by_enter(dialog, "numbers");
    const std::vector<store::SearchResult> hits = store::search_notes("numbers");
    // This must hold before the loop, which uses the row number as an index into `hits`.
    ASSERT_EQ(dialog.results, hits);
    ASSERT_EQ(dialog.result_list->GetItemCount(), 2);
    for (long row = 0; row < 2; ++row) {
        EXPECT_EQ(dialog.result_list->GetItemText(row, 0).utf8_string(), hits[row].note_name);
        EXPECT_EQ(dialog.result_list->GetItemText(row, 1).utf8_string(), "Pagewell / Work");
        EXPECT_EQ(dialog.result_list->GetItemText(row, 2).utf8_string(), hits[row].preview);
    }
    // A literal text, so that the preview is checked against something other than the store's own
    // answer.
    EXPECT_EQ(dialog.result_list->GetItemText(1, 2).utf8_string(), "the plan in numbers");

    search_by_enter(dialog, "milk");
    // The folder column is the path from the root: a note in Work shows "Pagewell / Work", one in
    // the root itself just the root's name.
    EXPECT_EQ(dialog.result_list->GetItemText(0, 1).utf8_string(), "Pagewell");
}

// The dialog's choice is kept apart from the list's selection: selecting a row sets it,
// deselecting does not clear it, and a new search starts it afresh.
TEST_F(SearchTest, AChosenRowStaysChosenUntilTheNextSearch) {
    SearchDialog dialog(window);
    search_by_enter(dialog, "numbers");
    select_row(dialog, 1);
    ASSERT_TRUE(dialog.get_selected_result());
    EXPECT_EQ(dialog.get_selected_result()->note_id, gamma);
    EXPECT_TRUE(dialog.open_button->IsEnabled());

    // Losing the selection changes nothing.
    dialog.result_list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(selected_rows(dialog).empty());
    ASSERT_TRUE(dialog.get_selected_result());
    EXPECT_EQ(dialog.get_selected_result()->note_id, gamma);
    EXPECT_TRUE(dialog.open_button->IsEnabled());

    // Even the same hits found again are not chosen again.
    search_by_button(dialog, "numbers");
    EXPECT_FALSE(dialog.get_selected_result());
    EXPECT_FALSE(dialog.open_button->IsEnabled());

    // A lone hit is chosen again by every search.
    search_by_enter(dialog, "milk");
    // Row 0 was already chosen by the search itself. Selecting it as well makes sure that the
    // search after it replaces a choice made by hand in the same way.
    select_row(dialog, 0);
    search_by_enter(dialog, "milk");
    ASSERT_TRUE(dialog.get_selected_result());
    EXPECT_EQ(dialog.get_selected_result()->note_id, alpha);
}

// The return code tells the two outcomes apart: a refused attempt leaves the dialog shown and the
// code other than wxID_OK, an accepted one hides it and sets wxID_OK.
TEST_F(SearchTest, OpenEndsTheDialogOnlyWithAChosenHit) {
    // Shown without a modal loop: the dialog hides itself when it ends.
    SearchDialog dialog(window);
    dialog.Show();

    click(dialog.open_button);  // disabled for the user; the handler must refuse as well
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_NE(dialog.GetReturnCode(), wxID_OK);

    search_by_enter(dialog, "numbers");
    // Two hits leave nothing chosen, and row -1 names no hit, so this activation has nothing to
    // open.
    activate_row(dialog, -1);
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_NE(dialog.GetReturnCode(), wxID_OK);

    select_row(dialog, 0);
    click(dialog.open_button);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    // The choice must outlive the end of the dialog, since it can be read only afterwards by code
    // that showed the dialog modally.
    ASSERT_TRUE(dialog.get_selected_result());
    EXPECT_EQ(dialog.get_selected_result()->note_id, beta);
}

// The row is selected before it is activated, in the order a double click produces. Activation
// alone then ends the dialog, without the Open button.
TEST_F(SearchTest, ActivatingARowOpensIt) {
    SearchDialog dialog(window);
    dialog.Show();
    search_by_enter(dialog, "numbers");
    select_row(dialog, 1);
    activate_row(dialog, 1);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog.get_selected_result()->note_id, gamma);
}

// A search that throws must not leave half of its work behind: rows, results, status line and
// choice all still belong to "numbers", although the field already says "milk".
TEST_F(SearchTest, AFailingSearchLeavesTheDialogAsItWas) {
    SearchDialog dialog(window);
    search_by_enter(dialog, "numbers");
    select_row(dialog, 0);
    // Renaming the table makes the next search fail in the database, while the hits already in the
    // dialog stay untouched.
    store::database().execute("ALTER TABLE note RENAME TO note_gone");

    wxCommandEvent event;
    dialog.query_ctrl->ChangeValue(wxs("milk"));
    // The handler is called directly instead of through an event, so that the exception arrives
    // here and not in the toolkit's event handling.
    EXPECT_ANY_THROW(dialog.on_search(event));
    EXPECT_EQ(rows(dialog.result_list), (std::vector<std::string>{"Beta report", "Gamma"}));
    EXPECT_EQ(dialog.results.size(), 2u);
    EXPECT_EQ(status_line(dialog), "2 results.");
    ASSERT_TRUE(dialog.get_selected_result());
    EXPECT_EQ(dialog.get_selected_result()->note_id, beta);
    EXPECT_TRUE(dialog.open_button->IsEnabled());
    // Gives the table back the name the store's queries use.
    store::database().execute("ALTER TABLE note_gone RENAME TO note");
}

// A row is chosen but Open is never pressed, so the return code is not wxID_OK and the dialog is
// answered with Cancel. The unsaved edit makes the second half of the test count: with only the
// search dialog expected, a question about the changes would be reported as a failure.
TEST_F(SearchTest, ClosingTheDialogOpensNothingAndAsksNothing) {
    window->open_note(alpha, false);
    type(" and eggs");
    window->SetStatusText(wxs("before"));
    run_search_command([](SearchDialog& dialog) {
        search_by_enter(dialog, "numbers");
        select_row(dialog, 0);
    });
    EXPECT_EQ(window->note->id, alpha);
    EXPECT_EQ(editor_text(), "buy milk and eggs");
    EXPECT_EQ(status(), "before");
    // The dialog is gone, not merely hidden.
    pw_test::pump_pending();
    // wxWidgets deletes a destroyed top-level window only during idle processing, so without this
    // the dialog could still be in the list.
    wxTheApp->ProcessIdle();
    for (wxWindow* top : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<SearchDialog*>(top), nullptr);
}

// Row 1 of "numbers" is Gamma, and opening it has to bring the whole window along: the tree moves
// to Work, the list shows Work's notes, and Gamma's row is the only one selected, with notelistpos
// agreeing.
TEST_F(SearchTest, OpeningAHitShowsItsDirectoryRowAndNote) {
    run_search_command([](SearchDialog& dialog) {
        search_by_enter(dialog, "numbers");
        select_row(dialog, 1);
        click(dialog.open_button);
    });
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, gamma);
    EXPECT_EQ(editor_text(), "the plan in numbers");
    ASSERT_NE(selected_directory(), nullptr);
    EXPECT_EQ(selected_directory()->id, work);
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"Beta report", "Gamma"}));
    EXPECT_EQ(selected_note_rows(), std::vector<long>{1});
    EXPECT_EQ(window->notelistpos, 1);
    EXPECT_EQ(title(), "Gamma - Pagewell [dev]");
    EXPECT_EQ(status(), "Search result opened.");
}

// The store is changed while Alpha is open, so the editor still holds "buy milk". If the command
// skipped a note that is open already, the old text would stay.
TEST_F(SearchTest, TheOpenNoteIsOpenedAgainFromTheStore) {
    window->open_note(alpha, false);
    store::database().execute("UPDATE note SET content = 'buy oat milk' WHERE id = ?", {alpha});
    run_search_command([](SearchDialog& dialog) {
        search_by_enter(dialog, "milk");
        // "milk" has a single hit, which the search chose itself, so Open works without selecting
        // a row.
        click(dialog.open_button);
    });
    EXPECT_EQ(editor_text(), "buy oat milk");
    EXPECT_EQ(status(), "Search result opened.");
}

TEST_F(SearchTest, UnsavedChangesAreAskedAboutAfterTheDialogIsGone) {
    struct Case {
        int answer;
        // A flag rather than an id: 1 means that the hit is open afterwards, 0 that Alpha still
        // is. The ids exist only once SetUp() has run, so the loop turns the flag into `wanted`.
        std::int64_t open_after;
        const char* stored;
    };
    const Case cases[] = {
        {wxID_CANCEL, 0, "buy milk"},  // nothing changes
        {wxID_NO, 1, "buy milk"},      // dropped, then opened
        {wxID_YES, 1, "buy milk and eggs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each round starts from the same stored text, whatever the one before it did. After
        // Cancel, for instance, the edit is still in the editor, and opening Alpha again drops it
        // before the typing is repeated.
        store::update_note_content(alpha, "buy milk");
        window->open_note(alpha, false);
        type(" and eggs");
        const std::int64_t wanted = c.open_after ? gamma : alpha;
        wxCommandEvent event(wxEVT_MENU, window->searchitem->GetId());
        // The expectations are met in the order given, which is what proves that the question
        // comes after the search dialog has been answered. "the plan" is found in Gamma alone, so
        // the hit is chosen without selecting a row.
        wxTEST_DIALOG(window->ProcessWindowEvent(event), wxExpectModal<SearchDialog>([](SearchDialog& dialog) {
                          search_by_enter(dialog, "the plan");
                          click(dialog.open_button);
                      }),
                      ExpectQuestion(c.answer, "opening search result"));
        EXPECT_EQ(window->note->id, wanted);
        EXPECT_EQ(stored_content(alpha), c.stored);
        // After Cancel the status still reads "Modified", because the edit is neither stored nor
        // dropped.
        EXPECT_EQ(status(), c.open_after ? "Search result opened." : "Modified");
    }
}

// The store finds the note, so the dialog offers it and ends with OK; only then does the window
// fail to find its directory. It must notice this before it changes anything: no note is opened,
// and tree selection and status text stay as they were.
TEST_F(SearchTest, AHitWhoseDirectoryIsNotInTheTreeShowsAnError) {
    // Made behind the window's back: the tree does not know it.
    const std::int64_t later = add_category("Later", 1);
    stored_note("Late numbers", "", "", later);
    window->SetStatusText(wxs("before"));
    const wxTreeItemId selected = window->notetree->GetSelection();

    wxCommandEvent event(wxEVT_MENU, window->searchitem->GetId());
    // Two dialogs are expected in turn, the search and then the error message, so
    // run_search_command(), which expects one, does not fit here.
    wxTEST_DIALOG(window->ProcessWindowEvent(event), wxExpectModal<SearchDialog>([](SearchDialog& dialog) {
                      search_by_enter(dialog, "Late numbers");
                      click(dialog.open_button);
                  }),
                  pw_test::ExpectMessage(wxID_OK, wxs("Could not find the note's folder in the current tree."),
                                         wxs("Error")));
    EXPECT_FALSE(window->note);
    EXPECT_EQ(window->notetree->GetSelection(), selected);
    EXPECT_EQ(status(), "before");
}

}  // namespace
}  // namespace pw_app_test
