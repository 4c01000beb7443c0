// The note list's pop-up menu: the row it is for, the selection it leaves, its rows and what each
// row runs, Export and Print only once the menu has gone.

#include "popup_menu_fixture.h"

#include "app/browse.h"
#include "exchange/note_html.h"
#include "store/notes.h"
#include "store/record_rows.h"

namespace pw_app_test {
namespace {

namespace store = pagewell::store;

// The label with its tab and shortcut is compared whole, and the same text is what the tests hand
// to the recorder as the choice.
const MenuRow EXPORT_ROW{"Export...\tCtrl+E", true};
const MenuRow PRINT_ROW{"Print...\tCtrl+P", true};

const std::vector<MenuRow> ROW_MENU = {
    CREATE_NOTE_ROW, CREATE_CHECKLIST_ROW, SEPARATOR_ROW, CUT_ROW, COPY_ROW, PASTE_OFF_ROW,
    RENAME_ROW, DELETE_ROW, SEPARATOR_ROW, EXPORT_ROW, PRINT_ROW,
};

// This menu depends on where the click lands, not on the selection: it also comes up below the
// rows while row 1 is still selected.
const std::vector<MenuRow> SHORT_MENU = {CREATE_NOTE_ROW, CREATE_CHECKLIST_ROW, SEPARATOR_ROW, PASTE_OFF_ROW};

class ListMenuTest : public ShownMenuTest {
protected:
    // The three notes go into Work in name order, so Alpha, Beta and Gamma are rows 0, 1 and 2 in
    // the tests that follow. Empty gets no notes, which gives a list without rows to click in.
    void SetUp() override {
        ShownMenuTest::SetUp();
        work = add_category("Work", 1);
        empty = add_category("Empty", 1);
        alpha = add_note("Alpha", work);
        beta = add_note("Beta", work);
        gamma = add_note("Gamma", work);
    }

    // The window with Work's notes listed, nothing selected.
    void open_work() {
        open_shown();
        select_dir(work);
        ASSERT_EQ(rows(window->notelist), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    }

    // Selects exactly these rows, as clicks with Ctrl held do.
    void select_rows(const std::vector<long>& wanted) {
        // Each row is switched on or off, so nothing of an earlier selection survives: {0, 2} over
        // three rows gives on, off, on. An index past the last row is ignored, and an empty list
        // of rows deselects everything.
        for (long row = 0; row < window->notelist->GetItemCount(); ++row)
            window->notelist->Select(row, std::find(wanted.begin(), wanted.end(), row) != wanted.end());
    }

    std::vector<long> selected() const { return window->selected_note_indexes(); }

    std::int64_t work = 0, empty = 0, alpha = 0, beta = 0, gamma = 0;
};

TEST_F(ListMenuTest, ARowsMenuHasEveryRowAndTheMenuOfNoRowOnlyCreatesAndPastes) {
    open_work();
    click_on_row(1);
    click_below_everything(window->notelist);
    select_dir(empty);
    click_below_everything(window->notelist);

    // A fatal check, because the lines below index the three records.
    ASSERT_EQ(recorder.shown.size(), 3u);
    EXPECT_EQ(recorder.shown[0].rows, ROW_MENU);
    EXPECT_EQ(recorder.shown[1].rows, SHORT_MENU);
    EXPECT_EQ(recorder.shown[1].list_selection, std::vector<long>{1});  // left alone
    EXPECT_EQ(recorder.shown[2].rows, SHORT_MENU);
    for (const PopupRecorder::Shown& menu : recorder.shown) {
        EXPECT_EQ(menu.over, window);
        // wxWidgets opens a menu given the default position at the mouse pointer.
        EXPECT_EQ(menu.point, wxDefaultPosition);
    }
}

TEST_F(ListMenuTest, ARightClickOnAnUnselectedRowLeavesItTheOnlySelectedRow) {
    open_work();
    // The selected rows lie on both sides of the clicked one, so a selection that was kept or
    // merely extended would differ from {1}.
    select_rows({0, 2});

    click_on_row(1);  // the menu is closed without a choice

    ASSERT_EQ(recorder.shown.size(), 1u);
    // The selection is checked twice: as it stood while the menu was up, and below as it remains
    // after the menu closes.
    EXPECT_EQ(recorder.shown[0].list_selection, std::vector<long>{1});
    EXPECT_EQ(selected(), std::vector<long>{1});
    EXPECT_EQ(status(), pagewell::app::note_dates_text(store::get_note(beta)));
}

TEST_F(ListMenuTest, OnOneOfSeveralSelectedRowsEachRowActsOnWhatItShould) {
    open_work();
    const struct {
        const char* label;
        std::string call;
    } cases[] = {
        // The clipboard rows take every selected row.
        {"Cut\tCtrl+X", "clip cut notes"},
        {"Copy\tCtrl+C", "clip copy notes"},
        // Export and Print the clicked row, not the first selected one.
        {"Export...\tCtrl+E", "export_note " + std::to_string(gamma)},
        {"Print...\tCtrl+P", "print_note " + std::to_string(gamma)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both recordings start empty on each pass, so the checks for one menu and one call hold
        // for this case alone.
        recording->calls.clear();
        recorder.shown.clear();
        select_rows({0, 2});
        // The choice is set before the click, since the menu is shown and answered within the
        // click.
        recorder.choose(c.label);
        click_on_row(2);
        // Export and Print are only queued by the menu, so their calls appear once the pending
        // events have run.
        pw_test::pump_pending();
        ASSERT_EQ(recorder.shown.size(), 1u);
        EXPECT_EQ(recorder.shown[0].list_selection, (std::vector<long>{0, 2}));
        EXPECT_EQ(recording->calls, std::vector<std::string>{c.call});
        EXPECT_EQ(selected(), (std::vector<long>{0, 2}));
    }
}

TEST_F(ListMenuTest, RenameAndDeleteTakeTheFirstSelectedRowWhereverTheClick) {
    open_work();
    // The click falls on Gamma in row 2, but the first selected row is 1, so Beta is renamed and
    // Gamma keeps its name.
    select_rows({1, 2});
    recorder.choose("Rename\tF2");
    wxTEST_DIALOG(click_on_row(2),
                  wxExpectModal<wxTextEntryDialog>(wxs("Bravo"), wxID_OK, std::nullopt, wxs("Rename note")));
    EXPECT_EQ(store::get_note(beta).name, "Bravo");
    EXPECT_EQ(store::get_note(gamma).name, "Gamma");

    // Rows are looked up by name again because the rename has changed the list. Of the two
    // selected notes only Alpha, the first, is deleted, although the click is on Gamma.
    select_rows({row_named(window, "Alpha"), row_named(window, "Gamma")});
    recorder.choose("Delete\tDel");
    wxTEST_DIALOG(click_on_row(row_named(window, "Gamma")),
                  pw_test::ExpectMessage(wxID_YES, wxs("Are you sure you want to delete this note?"), wxs("Delete note")));
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"Bravo", "Gamma"}));
}

TEST_F(ListMenuTest, TheCreateRowsMakeTheirNoteInTheTreesDirectory) {
    open_work();
    // One note is created from a row's menu and the other from the short menu, so both menus are
    // shown to create in Work. The new names are then listed in their alphabetical places.
    recorder.choose("Create new note");
    wxTEST_DIALOG(click_on_row(0), wxExpectModal<wxTextEntryDialog>(wxs("Idea"), wxID_OK,
                                                                   wxs("Enter the new note name"), wxs("New note")));
    recorder.choose("Create new checklist");
    wxTEST_DIALOG(click_below_everything(window->notelist),
                  wxExpectModal<wxTextEntryDialog>(wxs("Chores"), wxID_OK, wxs("Enter the new checklist name"),
                                                   wxs("New checklist")));
    EXPECT_EQ(rows(window->notelist),
              (std::vector<std::string>{"Alpha", "Beta", "Chores, checklist", "Gamma", "Idea"}));
}

TEST_F(ListMenuTest, TheMenuKeyTakesTheFirstSelectedRowOrGivesTheShortMenu) {
    open_work();
    // The default position stands for a request from the keyboard, which has no click point to
    // pick a row by; with nothing selected the short menu results.
    request_menu(window->notelist, wxDefaultPosition);
    select_rows({1, 2});
    recorder.choose("Export...\tCtrl+E");
    request_menu(window->notelist, wxDefaultPosition);
    pw_test::pump_pending();

    ASSERT_EQ(recorder.shown.size(), 2u);
    EXPECT_EQ(recorder.shown[0].rows, SHORT_MENU);
    EXPECT_TRUE(recorder.shown[0].list_selection.empty());
    EXPECT_EQ(recorder.shown[1].rows, ROW_MENU);
    // Rows 1 and 2 are selected, so the export goes to row 1, Beta.
    EXPECT_EQ(recording->calls, std::vector<std::string>{"export_note " + std::to_string(beta)});
    EXPECT_EQ(selected(), (std::vector<long>{1, 2}));
}

TEST_F(ListMenuTest, ExportAndPrintRunOnceTheMenuHasGoneOnTheRowMeantWhateverIsSelectedThen) {
    open_work();
    recorder.choose("Print...\tCtrl+P");
    click_on_row(0);
    recorder.choose("Export...\tCtrl+E");
    click_on_row(1);
    EXPECT_TRUE(recording->calls.empty()) << "ran inside the menu";

    // Gamma is selected before the queue runs: commands that read the selection when they run
    // would both name Gamma instead of Alpha and Beta.
    select_rows({2});
    pw_test::pump_pending();
    // In the order they were chosen, each on its own row's note.
    EXPECT_EQ(recording->calls,
              (std::vector<std::string>{"print_note " + std::to_string(alpha), "export_note " + std::to_string(beta)}));
}

TEST_F(ListMenuTest, TheRealExportAndPrintTakeTheRowsNoteWhateverIsSelectedWhenTheyRun) {
    open_work();
    // From here the window's own export and print code runs instead of being noted as calls.
    recording->record_exchange = false;
    std::vector<std::vector<std::string>> printed;  // job name, page, footer
    // The replacement keeps each job in a local vector held by reference, so the queued print has
    // to run before this test returns, as it does in the pump below.
    window->print_page = [&printed](const std::string& job_name, const std::string& page, const std::string& footer) {
        printed.push_back({job_name, page, footer});
    };

    recorder.choose("Export...\tCtrl+E");
    click_on_row(0);
    recorder.choose("Print...\tCtrl+P");
    click_on_row(1);
    select_rows({2});
    // One pump runs both queued commands. The dialog proposes Alpha's name although Gamma is
    // selected, and cancelling it does not stop the print that follows.
    wxTEST_DIALOG(pw_test::pump_pending(),
                  pw_test::ExpectFileDialog(wxID_CANCEL)
                      .Shaped({wxs("Export Alpha"), wxs("Alpha.txt"),
                               wxs("Text file (*.txt)|*.txt|Markdown (*.md)|*.md|Web page (*.html)|*.html"),
                               wxFD_SAVE | wxFD_OVERWRITE_PROMPT, 0}));

    // The page is built from Beta's stored note, the row clicked for Print. The marks in the
    // footer are the ones wxWidgets' HTML printing replaces with the page number and page count.
    const std::vector<std::string> beta_job = {"Pagewell", pagewell::exchange::note_html(store::get_note(beta), true, false),
                                               "<p align='right'>@PAGENUM@ / @PAGESCNT@</p>"};
    EXPECT_EQ(printed, std::vector<std::vector<std::string>>{beta_job});
}

}  // namespace
}  // namespace pw_app_test
