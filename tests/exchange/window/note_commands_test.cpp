// Exporting and printing one note from the window: which note, the unsaved-changes question, the
// save dialog and its file types, the print job, and the failures.

#include "exchange_window_fixture.h"

#include "exchange/filenames.h"
#include "exchange/note_export.h"
#include "exchange/note_html.h"
#include "exchange/window/markdown_export_hook.h"
#include "store/notes.h"

#include <wx/printdlg.h>

#include <optional>
#include <string>


namespace pw_exchange_test {
namespace {

using pagewell::app::MarkdownExportHook;
using pw_editor_test::ExpectQuestion;
namespace exchange = pagewell::exchange;

// Runs the export and print commands for single notes and checks both what they ask and what they
// produce. Exports go through scripted save dialogs into the `out` folder, where the file is read
// back and compared with the stored text or with note_html() for the same note. Most print tests
// replace the window's print_page with a recorder, so pages can be compared without a printer; the
// last ones leave it alone and meet the toolkit's own dialog. A filter number is a position in
// this string: 0 is text, 1 Markdown and 2 the web page.
const char* const WILDCARD = "Text file (*.txt)|*.txt|Markdown (*.md)|*.md|Web page (*.html)|*.html";
// wxWidgets' HTML printing replaces the two @ words with the page number and the page count, so
// they must reach the print job unchanged.
const char* const FOOTER = "<p align='right'>@PAGENUM@ / @PAGESCNT@</p>";

// The title takes the note's name as it is and `file` the escaped suggestion. `filter` is the file
// type that must be chosen when the dialog opens.
pw_test::FileDialogShape export_dialog(const std::string& name, const std::string& file, int filter) {
    return {wxs("Export " + name), wxs(file), wxs(WILDCARD), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, filter};
}

class NoteCommandsTest : public ExchangeWindowTest {
protected:
    // One call of print_page, with the fields in the order of its arguments.
    struct PrintJob {
        std::string job_name, page, footer;
        // Lets a whole vector of jobs be compared at once, which checks their number and order
        // too.
        bool operator==(const PrintJob&) const = default;
    };

    // Call it after open(), as it sets a member of the window. From then on print_page opens no
    // print dialog and just adds to `printed`.
    void record_print_jobs() {
        window->print_page = [this](const std::string& job_name, const std::string& page, const std::string& footer) {
            printed.push_back({job_name, page, footer});
        };
    }

    std::vector<PrintJob> printed;
};

// The checklist is suggested as Markdown and gets no check box; the other two notes are plain
// text. The third one's name holds characters that file names can't, which separates the title
// from the suggested file.
TEST_F(NoteCommandsTest, TheDialogSuggestsTheNotesFileNameAndTypeAndOnlyATextNoteGetsTheCheckBox) {
    const std::int64_t ideas = stored_note("Ideas", "text");
    const std::int64_t shopping = stored_note("Shopping", "- [ ] Milk", store::CHECKLIST);
    const std::string odd = "a/b: \"c\"?";
    const std::int64_t odd_id = stored_note(odd, "x");
    open();

    const struct {
        std::int64_t id;
        std::string name;
        std::string file;
        int filter;
        bool check_box;
    } cases[] = {
        {ideas, "Ideas", "Ideas.txt", 0, true},
        {shopping, "Shopping", "Shopping.md", 1, false},
        {odd_id, odd, exchange::to_filename(odd) + ".txt", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->SetStatusText(wxs("before"));
        // The checks below sit in a callback. If it never ran they would pass unseen, so this flag
        // has to turn true.
        bool hook_checked = false;
        wxTEST_DIALOG(window->export_note(c.id),
                      pw_test::ExpectFileDialog(wxID_CANCEL)
                          .Shaped(export_dialog(c.name, c.file, c.filter))
                          .WithCustomizeHook([&](wxFileDialogCustomizeHook* hook) {
                              // For the checklist `hook` is null, and a dynamic_cast of null gives
                              // null, so both comparisons below hold for a dialog without the
                              // check box as well.
                              auto* markdown = dynamic_cast<MarkdownExportHook*>(hook);
                              EXPECT_EQ(hook != nullptr, c.check_box);
                              EXPECT_EQ(markdown != nullptr, c.check_box);
                              if (markdown) {
                                  // The hook has to know which file type is the web page, because
                                  // its box is usable with that one alone.
                                  EXPECT_EQ(markdown->web_filter, exchange::WEB_PAGE_FILTER);
                                  // The box starts unticked each time the dialog opens.
                                  EXPECT_FALSE(markdown->render_markdown);
                              }
                              hook_checked = true;
                          }));
        EXPECT_TRUE(hook_checked);
        EXPECT_EQ(status(), "before");
        EXPECT_TRUE(out_names().empty());
    }

    // Ctrl+E with a row selected and no note open: that row's note.
    select_row(shopping);
    wxTEST_DIALOG(run_menu(window->exportnoteitem),
                  pw_test::ExpectFileDialog(wxID_CANCEL).Shaped(export_dialog("Shopping", "Shopping.md", 1)));
}

TEST_F(NoteCommandsTest, AKnownSuffixStaysAndOtherNamesTakeTheChosenTypesExtension) {
    const std::string text = "# Plan\n\n*kept* as typed";
    const std::int64_t plan = stored_note("Plan", text);
    open();
    // Computed before the exports from the stored note, as the content expected where the final
    // name is that of a web page.
    const std::string page = exchange::note_html(store::get_note(plan));

    // The name is looked at before the filter. ".final" is no known suffix, so filter 1 makes
    // "notes.final.md", and ".markdown" isn't kept either. "REPORT.TXT" stays although Markdown is
    // chosen, so case doesn't matter. "page.html" under the text filter becomes a web page: a kept
    // suffix decides the content too.
    const struct {
        const char* typed;
        int filter;
        const char* written;
        bool is_page;
    } cases[] = {
        {"notes", 0, "notes.txt", false},
        {"notes.final", 1, "notes.final.md", false},
        {"report.markdown", 1, "report.markdown.md", false},
        {"REPORT.TXT", 1, "REPORT.TXT", false},
        {"page.html", 0, "page.html", true},
    };
    std::vector<std::string> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTEST_DIALOG(window->export_note(plan), pw_test::ExpectFileDialog(wxID_OK, dialog_path(c.typed), c.filter));
        EXPECT_EQ(pw_test::read_file(out_path(c.written)), c.is_page ? page : text);
        EXPECT_EQ(status(), "Exported Plan to " + shown(out_path(c.written)) + ".");
        written.push_back(c.written);
    }
    // out_names() is sorted, so the expected names must be as well. Comparing the full lists also
    // shows that no file was left under a typed name without its extension.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(out_names(), written);
}

// The slash can't be part of a file name, so the status line must show two spellings: the note's
// own name first, then the path with the escaped one.
TEST_F(NoteCommandsTest, TheStatusShowsTheNotesNameAndTheFileItsEscapedName) {
    const std::string odd = "To do / Done";
    const std::int64_t id = stored_note(odd, "x");
    open();
    const std::string file = exchange::to_filename(odd) + ".txt";
    wxTEST_DIALOG(window->export_note(id), pw_test::ExpectFileDialog(wxID_OK, dialog_path(file), 0));
    EXPECT_EQ(pw_test::read_file(out_path(file)), "x");
    EXPECT_EQ(status(), "Exported " + odd + " to " + shown(out_path(file)) + ".");
}

TEST_F(NoteCommandsTest, TheCheckBoxRendersMarkdownOnlyInAWebPage) {
    const std::string text = "# Plan\n\n*x*";
    const std::int64_t plan = stored_note("Plan", text);
    open();
    const store::Note stored = store::get_note(plan);
    // The same note as a web page in two forms: here with its Markdown as typed, and below, with
    // the third argument true, rendered. The cases tell them apart by content.
    const std::string typed_page = exchange::note_html(stored);
    const std::string rendered_page = exchange::note_html(stored, false, true);

    // The user's tick, which wxGTK's answered dialog has no box for.
    const auto tick = [](bool ticked) {
        // `ticked` is captured by value because the returned function runs later, inside the
        // dialog, when the parameter no longer exists.
        return [ticked](wxFileDialogCustomizeHook* hook) {
            auto* markdown = dynamic_cast<MarkdownExportHook*>(hook);
            // Stops this callback when the hook is missing, before the pointer is used in the next
            // line.
            ASSERT_NE(markdown, nullptr);
            markdown->render_markdown = ticked;
        };
    };
    // A tick counts only if the file written is a web page. "switched" becomes "switched.txt" and
    // keeps its text in spite of the tick, while "named.html" is rendered although the text filter
    // is chosen, since its suffix makes it a page.
    const struct {
        const char* typed;
        int filter;
        bool ticked;
        const char* written;
        // A reference to one of the strings above, which outlive the loop.
        const std::string& content;
    } cases[] = {
        {"rendered", 2, true, "rendered.html", rendered_page},
        {"as typed", 2, false, "as typed.html", typed_page},
        // Ticked under the web page, then switched back to text: the box is off but still ticked.
        {"switched", 0, true, "switched.txt", text},
        {"named.html", 0, true, "named.html", rendered_page},
        {"named.htm", 1, false, "named.htm", typed_page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTEST_DIALOG(window->export_note(plan),
                      pw_test::ExpectFileDialog(wxID_OK, dialog_path(c.typed), c.filter).WithCustomizeHook(tick(c.ticked)));
        EXPECT_EQ(pw_test::read_file(out_path(c.written)), c.content);
    }
}

// Calls the static rule directly, with 2 as the web page's filter, so it needs no window. A
// reported choice outweighs the type at opening: 0 now and 2 at opening gives false. With -1 the
// opening type decides, so -1 and 2 give true.
TEST(MarkdownExportHook, TheCheckBoxIsUsableOnlyWithTheWebPageTypeChosen) {
    const struct {
        int currently_selected;
        int filter_index;
        bool enabled;
    } cases[] = {
        {2, 0, true},
        {0, 2, false},
        {1, 1, false},
        // Before the toolkit reports a choice, the type the dialog opened with counts.
        {-1, 2, true},
        {-1, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownExportHook::checkbox_enabled(c.currently_selected, c.filter_index, 2), c.enabled)
            << c.currently_selected << " " << c.filter_index;
}

TEST_F(NoteCommandsTest, AnAddedExtensionAsksBeforeAFileOfTheFinalNameIsReplaced) {
    const std::int64_t plan = stored_note("Plan", "new");
    open();
    // The save dialog below returns "notes", which doesn't exist, so its own overwrite prompt has
    // nothing to warn about. The clash arises when ".txt" is added, and the command has to ask
    // then.
    pw_test::write_file(out_path("notes.txt"), "old");
    window->SetStatusText(wxs("before"));
    const std::string question = "A file named notes.txt already exists. Do you want to replace it?";

    // ExpectBox also compares wxNO_DEFAULT, so leaving it out here means that No must not be the
    // default button.
    wxTEST_DIALOG(window->export_note(plan), pw_test::ExpectFileDialog(wxID_OK, dialog_path("notes"), 0),
                  ExpectBox(wxID_NO, question, "Export note", wxYES_NO | wxICON_WARNING));
    EXPECT_EQ(pw_test::read_file(out_path("notes.txt")), "old");
    EXPECT_EQ(status(), "before");

    wxTEST_DIALOG(window->export_note(plan), pw_test::ExpectFileDialog(wxID_OK, dialog_path("notes"), 0),
                  ExpectBox(wxID_YES, question, "Export note", wxYES_NO | wxICON_WARNING));
    EXPECT_EQ(pw_test::read_file(out_path("notes.txt")), "new");

    // Typed in full, the name was the save dialog's own question.
    pw_test::write_file(out_path("notes.txt"), "old");
    // No message box is listed, so a second question from the command would fail the test. The
    // suffix also keeps the name "notes.txt" although filter 1 is chosen.
    wxTEST_DIALOG(window->export_note(plan), pw_test::ExpectFileDialog(wxID_OK, dialog_path("notes.txt"), 1));
    EXPECT_EQ(pw_test::read_file(out_path("notes.txt")), "new");
}

TEST_F(NoteCommandsTest, OnlyTheOpenNotesUnsavedChangesAreAskedAbout) {
    const std::int64_t plan = stored_note("Plan", "stored");
    const std::int64_t other = stored_note("Other", "other text");
    open();
    record_print_jobs();
    window->open_note(plan, false);
    type(" typed");

    // Cancel ends both commands before their dialogs open. The wording differs between them, so
    // each must pass its own phrase to the question.
    wxTEST_DIALOG(window->export_note(), ExpectQuestion(wxID_CANCEL, "exporting this note"));
    wxTEST_DIALOG(window->print_note(), ExpectQuestion(wxID_CANCEL, "printing this note"));
    EXPECT_TRUE(out_names().empty());
    EXPECT_TRUE(printed.empty());

    // No exports the stored text and leaves the editor alone: the typed words are missing from the
    // file but remain on screen.
    wxTEST_DIALOG(window->export_note(), ExpectQuestion(wxID_NO, "exporting this note"),
                  pw_test::ExpectFileDialog(wxID_OK, dialog_path("discarded"), 0));
    EXPECT_EQ(pw_test::read_file(out_path("discarded.txt")), "stored");
    EXPECT_EQ(editor_text(), "stored typed");

    // "Plan" still has unsaved text, but another note is exported, so the question must not
    // appear.
    wxTEST_DIALOG(window->export_note(other), pw_test::ExpectFileDialog(wxID_OK, dialog_path("other"), 0));
    EXPECT_EQ(pw_test::read_file(out_path("other.txt")), "other text");

    // That the question comes again proves the earlier No didn't mark the changes as settled. Yes
    // saves them first, so file and database both get the typed text.
    wxTEST_DIALOG(window->export_note(), ExpectQuestion(wxID_YES, "exporting this note"),
                  pw_test::ExpectFileDialog(wxID_OK, dialog_path("saved"), 0));
    EXPECT_EQ(pw_test::read_file(out_path("saved.txt")), "stored typed");
    EXPECT_EQ(stored_content(plan), "stored typed");
    // Saving on the way must not close the note or switch to another.
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, plan);
}

TEST_F(NoteCommandsTest, FailuresShowTheirErrorAndLeaveTheStatus) {
    const std::int64_t plan = stored_note("Plan", "x");
    open();
    record_print_jobs();
    window->SetStatusText(wxs("before"));

    // A directory under the target's name makes the write fail after the dialog has been answered.
    fs::create_directory(out_path("taken.txt"));
    // Runs the export without the window to learn the system's own error text, which the box must
    // show after its prefix.
    const std::string write_error = error_text([&] { exchange::export_note(plan, out_path("taken.txt")); });
    wxTEST_DIALOG(window->export_note(plan), pw_test::ExpectFileDialog(wxID_OK, dialog_path("taken.txt"), 0),
                  expect_error("Could not export the note: " + write_error));
    EXPECT_EQ(status(), "before");

    // The list's row of a note deleted meanwhile.
    const std::string gone = error_text([] { store::get_note(999); });
    // No save dialog is expected before the error: the note is read first, so the user isn't asked
    // for a file name in vain.
    wxTEST_DIALOG(window->export_note(999), expect_error("Could not export the note: " + gone));
    wxTEST_DIALOG(window->print_note(999), expect_error("Could not print the note: " + gone));
    EXPECT_EQ(status(), "before");
    // The recorder stayed empty, so the failed print never reached print_page.
    EXPECT_TRUE(printed.empty());
}

TEST_F(NoteCommandsTest, PrintsThePrintablePageWithTheFooter) {
    const std::int64_t plan = stored_note("Plan", "# Title\n  indented\tx");
    const std::int64_t shop = stored_note("Shop", "- [x] Milk\n- [ ] Bread", store::CHECKLIST);
    open();
    record_print_jobs();

    window->print_note(plan);
    // The first job was given an id; this one relies on the selected row, so both ways to a note
    // are covered.
    select_row(shop);
    run_menu(window->printitem);

    // The second argument asks for the printable form of the page, in which spaces and tabs are
    // spelled out as below.
    const std::string plan_page = exchange::note_html(store::get_note(plan), true);
    const std::string shop_page = exchange::note_html(store::get_note(shop), true);
    // Both jobs carry the program's name, not the note's.
    EXPECT_EQ(printed, (std::vector<PrintJob>{{"Pagewell", plan_page, FOOTER}, {"Pagewell", shop_page, FOOTER}}));
    // The two leading spaces become two &nbsp;. The tab follows at column 10, after those two and
    // the eight letters of "indented", and runs to the next multiple of 8, which is 16: six more.
    // The heading mark stays as typed.
    EXPECT_NE(plan_page.find("# Title<br>&nbsp;&nbsp;indented&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x"), std::string::npos);
    EXPECT_NE(shop_page.find("<li>[x] Milk</li><li>[ ] Bread</li>"), std::string::npos);
}

// print_page isn't replaced here, so the real printing path runs up to its dialog, and Cancel
// keeps anything from being printed.
TEST_F(NoteCommandsTest, TheToolkitsPrintingShowsThePrintDialog) {
    const std::int64_t plan = stored_note("Plan", "text");
    open();
    wxTEST_DIALOG(window->print_note(plan), wxExpectDismissableModal<wxPrintDialogBase>(wxID_CANCEL));
}

// Cancels the print dialog and keeps the page choice it opened with.
class ExpectPrintDialog : public wxExpectModalBase<wxPrintDialogBase, ExpectPrintDialog> {
public:
    // `seen` belongs to the test and must outlive the command that opens the dialog.
    explicit ExpectPrintDialog(std::optional<wxPrintDialogData>& seen) : seen(seen) {}

protected:
    // Called while the dialog is up. It is const, yet can fill `seen`, since constness doesn't
    // extend to what a reference member refers to.
    int OnInvoked(wxPrintDialogBase* dialog) const override {
        seen = dialog->GetPrintDialogData();
        return wxID_CANCEL;
    }

private:
    std::optional<wxPrintDialogData>& seen;
};

TEST_F(NoteCommandsTest, TheToolkitsPrintDialogOpensWithEveryPageOfTheNoteChosen) {
    // Long enough for several pages: the dialog must not offer its first page alone.
    std::string text;
    // A short note would fit on one page, where "all pages" and "the first page" couldn't be told
    // apart by the user.
    for (int line = 1; line <= 400; ++line)
        text += "Line " + std::to_string(line) + "\n";
    const std::int64_t plan = stored_note("Plan", text);
    open();

    // Stays empty until the dialog is answered, so the has_value() check comes before its contents
    // are read.
    std::optional<wxPrintDialogData> seen;
    wxTEST_DIALOG(window->print_note(plan), ExpectPrintDialog(seen));

    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->GetAllPages());
    // All pages and a selection are separate settings of the dialog data, so both are checked.
    EXPECT_FALSE(seen->GetSelection());
}

}  // namespace
}  // namespace pw_exchange_test
