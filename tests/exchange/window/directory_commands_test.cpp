// Exporting a directory or all notes to a zip or a new folder, and importing a folder or a zip,
// from the window: the questions and dialogs in their order, the results in the status bar and
// the information boxes, the tree after an import, and the failures.

#include "exchange_window_fixture.h"

#include "exchange/filenames.h"
#include "exchange/import.h"
#include "exchange/zip_writer.h"

#include <wx/choicdlg.h>

#include <string_view>

namespace pw_exchange_test {
namespace {

using pw_editor_test::ExpectQuestion;
namespace exchange = pagewell::exchange;

// Drives the directory commands of the window inside wxTEST_DIALOG, whose arguments after the
// command are the dialogs expected, in order, each with its answer. The builders below make those
// expectations and also check the wording, choices and styles, so a changed text fails a test as
// much as a missing dialog. Each test fills the database before open(), runs a command, and then
// compares the status bar, the tree, the database or the `out` folder with what should have
// changed. Expected paths go through shown() or dialog_path(), so they are spelled as the window
// spells them.
const char* const ZIP_FILTER = "Zip file (*.zip)|*.zip";
// Both the import question and the message about skipped files contain this list, and both are
// compared exactly, so its order and punctuation matter.
const char* const TYPES = ".txt, .md, .markdown, .text, .html, .htm";

// Row 0 is the zip and row 1 the folder. The import question lists them the other way round, so a
// row number can't be carried over from one to the other.
wxExpectModal<wxSingleChoiceDialog> export_chooser(const std::string& name, int row, int id = wxID_OK) {
    return wxExpectModal<wxSingleChoiceDialog>(row, id, wxs("Export " + name + " as plain text files in:"),
                                               wxs("Export notes"),
                                               std::vector<wxString>{wxs("A zip file"), wxs("A folder")});
}

// Row 0 is the folder here and row 1 the zip. `target_path` is the full path in the tree, such as
// "Pagewell / Work", where the export question has just a name.
wxExpectModal<wxSingleChoiceDialog> import_chooser(const std::string& target_path, int row, int id = wxID_OK) {
    return wxExpectModal<wxSingleChoiceDialog>(
        row, id, wxs(std::string("Import ") + TYPES + " files into " + target_path + " from:"), wxs("Import notes"),
        std::vector<wxString>{wxs("A folder"), wxs("A zip file")});
}

// `name` and `file` are separate because the title shows the directory's name as it is, while the
// suggested file name is escaped. `path` is what the dialog returns, and stays empty where the
// answer is wxID_CANCEL.
pw_test::ExpectFileDialog export_zip_dialog(const std::string& name, const std::string& file, int id,
                                            const wxString& path = wxString()) {
    return pw_test::ExpectFileDialog(id, path).Shaped(
        {wxs("Export " + name), wxs(file), wxs(ZIP_FILTER), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, 0});
}

// `path` is the parent folder the user picks, not the folder that gets exported: the command makes
// its own folder inside it.
wxExpectModal<wxDirDialog> export_folder_dialog(const std::string& name, int id, const wxString& path = wxString()) {
    return wxExpectModal<wxDirDialog>(
        path, id, wxs("Choose where to put the exported folder. A folder named " + name + " is made in it."),
        wxDD_DEFAULT_STYLE);
}

pw_test::ExpectFileDialog import_zip_dialog(int id, const wxString& path = wxString()) {
    return pw_test::ExpectFileDialog(id, path).Shaped({wxs("Choose the zip file to import"), wxString(), wxs(ZIP_FILTER),
                                                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, 0});
}

// Unlike the export's folder dialog, this one must ask for an existing folder, hence the extra
// style flag.
wxExpectModal<wxDirDialog> import_folder_dialog(int id, const wxString& path = wxString()) {
    return wxExpectModal<wxDirDialog>(path, id, wxs("Choose the folder to import"),
                                      wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
}

// Names "f01.jpg", "f02.jpg", ... of `count` files that are not notes.
std::vector<std::string> other_files(int count) {
    std::vector<std::string> names;
    // The zero keeps alphabetical and numeric order the same up to 99: 9 gives "f09.jpg" and 10
    // gives "f10.jpg". Without it "f10.jpg" would sort before "f2.jpg", and the first ten names
    // would depend on how the files are ordered.
    for (int i = 1; i <= count; ++i)
        names.push_back((i < 10 ? "f0" : "f") + std::to_string(i) + ".jpg");
    return names;
}

// Joins the first `count` names as the skipped-files message does: a count of 2 gives "f01.jpg,
// f02.jpg". `count` must not exceed the size of `names`, since the index isn't checked.
std::string joined(const std::vector<std::string>& names, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + names[i];
    return text;
}

class DirectoryCommandsTest : public ExchangeWindowTest {
protected:
    // Taken before and after a command, this shows whether an import left a directory behind in
    // the database, even one the tree doesn't show.
    std::int64_t category_count() {
        return store::database().fetch_one("SELECT count(*) FROM category").value()[0].as_int();
    }

    // Looked up afresh at each use, since a rebuild of the tree makes earlier item ids stale. An
    // id without an item throws from at() and so fails the test.
    wxTreeItemId item_of(std::int64_t category_id) { return window->category_items.at(category_id); }

    // The names from the root down to the selected item, joined as in "Pagewell / Work / Trip".
    std::string selected_path() { return window->tree_item_path(window->notetree->GetSelection()); }
};

// One note lies in the root and one in a directory below it, so the count of 2 shows that the
// export goes down the tree. The chosen name has no ".zip", and the file must still get exactly
// that name.
TEST_F(DirectoryCommandsTest, AllNotesFromTheFileMenuGoToTheZipAtTheChosenPathUnchanged) {
    prepare_db();
    add_note("a", 1);
    add_note("b", add_category("Work", 1));
    open();

    const std::string zip = shown(out_path("all notes"));
    wxTEST_DIALOG(run_menu(window->exportallitem), export_chooser("Pagewell", 0),
                  export_zip_dialog("Pagewell", "Pagewell.zip", wxID_OK, dialog_path("all notes")),
                  expect_information("Exported 2 note(s) to " + zip + ".", "Export notes"));
    EXPECT_EQ(status(), "Exported 2 note(s) to " + zip + ".");
    // The full listing proves that no "all notes.zip" was written instead of, or beside, the
    // chosen name.
    EXPECT_EQ(out_names(), std::vector<std::string>{"all notes"});
    // A zip archive with entries starts with the letters "PK", so this tells an archive from an
    // empty or plain text file.
    EXPECT_EQ(pw_test::read_file(out_path("all notes")).substr(0, 2), "PK");
}

TEST_F(DirectoryCommandsTest, AFolderExportReportsTheFolderItMade) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    add_note("n", work);
    open();
    // Takes the name "Work" before the export, which forces the command to choose the next free
    // one, "Work (2)".
    fs::create_directory(out_path("Work"));

    const std::string made = shown(out_path("Work (2)"));
    wxTEST_DIALOG(window->export_category(work), export_chooser("Work", 1),
                  export_folder_dialog("Work", wxID_OK, wxs(shown(out.path()))),
                  expect_information("Exported 1 note(s) to " + made + ".", "Export notes"));
    EXPECT_EQ(status(), "Exported 1 note(s) to " + made + ".");
    EXPECT_TRUE(fs::is_regular_file(out_path("Work (2)") / "n.txt"));
    // The folder that was already there must not receive the notes: an export never merges into
    // it.
    EXPECT_TRUE(fs::is_empty(out_path("Work")));
}

TEST_F(DirectoryCommandsTest, ANameFilesCannotHoldIsShownAsItIsAndSuggestedEscaped) {
    prepare_db();
    const std::string name = "Plans/2025";
    const std::int64_t plans = add_category(name, 1);
    open();
    // A marker text: a command that wrote anything to the status bar would replace it, so finding
    // "before" at the end proves silence.
    window->SetStatusText(wxs("before"));

    // Cancelling either dialog ends the command without a word.
    wxTEST_DIALOG(window->export_category(plans), export_chooser(name, 0),
                  export_zip_dialog(name, exchange::to_filename(name) + ".zip", wxID_CANCEL));
    // The folder dialog's message holds the name with its slash, although the folder made on disk
    // could not be called that.
    wxTEST_DIALOG(window->export_category(plans), export_chooser(name, 1), export_folder_dialog(name, wxID_CANCEL));
    // With the first question cancelled no further dialog is listed, so one that still opened
    // would fail the test.
    wxTEST_DIALOG(window->export_category(plans), export_chooser(name, 0, wxID_CANCEL));
    EXPECT_EQ(status(), "before");
    EXPECT_TRUE(out_names().empty());
}

TEST_F(DirectoryCommandsTest, TheUnsavedChangesQuestionComesFirst) {
    const std::int64_t plan = stored_note("Plan", "stored");
    open();
    window->open_note(plan, false);
    type(" typed");

    // Cancelling the question stops the command before the chooser, and the typed text stays out
    // of the database.
    wxTEST_DIALOG(window->export_category(1), ExpectQuestion(wxID_CANCEL, "exporting"));
    EXPECT_EQ(stored_content(plan), "stored");

    // Yes saves first and only then goes on to the chooser. Cancelling there does not undo the
    // save, which is why the stored text below has changed although nothing was exported.
    wxTEST_DIALOG(window->export_category(1), ExpectQuestion(wxID_YES, "exporting"),
                  export_chooser("Pagewell", 0, wxID_CANCEL));
    EXPECT_EQ(stored_content(plan), "stored typed");
    EXPECT_FALSE(window->has_unsaved_changes());
    EXPECT_TRUE(out_names().empty());
}

TEST_F(DirectoryCommandsTest, AFolderImportedBelowTheSelectedDirectoryIsShownAndTheOpenNoteKeptAsItWas) {
    const std::int64_t plan = stored_note("Plan", "stored");
    const std::int64_t work = add_category("Work", 1);
    open();
    window->open_note(plan, false);
    type(" typed");
    // The selected directory is the import's target, so the question must name "Pagewell / Work"
    // and the new directory must appear below it.
    window->notetree->SelectItem(item_of(work));
    out_file("Trip/b.md", "bee");
    out_file("Trip/a.txt", "ay");

    // No unsaved-changes question is listed although the open note has typed text: an import,
    // unlike an export, goes ahead without asking.
    wxTEST_DIALOG(run_menu(window->importitem), import_chooser("Pagewell / Work", 0),
                  import_folder_dialog(wxID_OK, wxs(shown(out_path("Trip")))),
                  expect_information("Imported 2 note(s) into Pagewell / Work / Trip.", "Import notes"));
    // The status bar gets a shorter sentence than the box, without the target path.
    EXPECT_EQ(status(), "Imported 2 note(s).");

    const wxTreeItemId selected = window->notetree->GetSelection();
    ASSERT_TRUE(selected.IsOk());
    EXPECT_EQ(selected_path(), "Pagewell / Work / Trip");
    // In view: its parent is open, although the tree's rebuild opens only the root.
    EXPECT_TRUE(window->notetree->IsExpanded(window->notetree->GetItemParent(selected)));
    // The notes are named after their files without the suffix, so "b.md" is listed as "b".
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"a", "b"}));

    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, plan);
    EXPECT_EQ(editor_text(), "stored typed");
    // With the database still holding "stored", this shows that the import neither saved the typed
    // text nor threw it away.
    EXPECT_TRUE(window->has_unsaved_changes());
    EXPECT_EQ(stored_content(plan), "stored");
}

TEST_F(DirectoryCommandsTest, SkippedFilesAreCountedInFullAndTheFirstTenNamed) {
    prepare_db();
    open();
    // Two more than the message names: the count must say 12 while the list stops at "f10.jpg" and
    // ends in ", ...".
    const std::vector<std::string> twelve = other_files(12);
    exchange::ZipWriter zip;
    zip.add_file("a.txt", "ay", {2024, 3, 5, 10, 15, 42});
    for (const std::string& name : twelve)
        zip.add_file(name, "x", {2024, 3, 5, 10, 15, 42});
    pw_test::write_file(out_path("Trip.zip"), zip.finish());
    // Exactly ten is the edge of the limit: each name is shown and no ", ..." may follow.
    for (const std::string& name : other_files(10))
        out_file(fs::path("Ten") / name, "x");

    // The new directory is called "Trip" after the archive "Trip.zip", without its suffix.
    wxTEST_DIALOG(window->import_notes(), import_chooser("Pagewell", 1),
                  import_zip_dialog(wxID_OK, dialog_path("Trip.zip")),
                  expect_information("Imported 1 note(s) into Pagewell / Trip.\n\nSkipped 12 file(s) that aren't " +
                                         std::string(TYPES) + ": " + joined(twelve, 10) + ", ...",
                                     "Import notes"));
    EXPECT_EQ(status(), "Imported 1 note(s).");
    EXPECT_EQ(selected_path(), "Pagewell / Trip");
    EXPECT_EQ(rows(window->notelist), std::vector<std::string>{"a"});

    // No note file at all: the new directory is empty, and still selected. The import goes below
    // the selected directory, now Trip.
    wxTEST_DIALOG(window->import_notes(), import_chooser("Pagewell / Trip", 0),
                  import_folder_dialog(wxID_OK, wxs(shown(out_path("Ten")))),
                  expect_information("Imported 0 note(s) into Pagewell / Trip / Ten.\n\nSkipped 10 file(s) that aren't " +
                                         std::string(TYPES) + ": " + joined(other_files(10), 10),
                                     "Import notes"));
    EXPECT_EQ(status(), "Imported 0 note(s).");
    EXPECT_EQ(selected_path(), "Pagewell / Trip / Ten");
    EXPECT_EQ(window->notelist->GetItemCount(), 0);
}

// `text` matched literally in a regular expression (a Windows path is full of backslashes).
std::string regex_escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // These characters have a meaning in the default std::regex grammar, so each gets a
        // backslash in front: "a.b" becomes "a\.b". Other characters, such as a hyphen outside
        // brackets, already match themselves.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

TEST_F(DirectoryCommandsTest, FailuresShowTheirErrorAndChangeNothing) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    add_note("n", work);
    open();
    window->notetree->SelectItem(item_of(work));
    window->SetStatusText(wxs("before"));
    const std::int64_t categories = category_count();

    // A folder stands where the zip should go.
    fs::create_directory(out_path("taken.zip"));
    // The error names the archive's temporary file beside the target, by a random name.
    const std::string folder = regex_escaped(shown(out.path()) + shown(fs::path("/").make_preferred()));
    wxTEST_DIALOG(window->export_category(work), export_chooser("Work", 0),
                  export_zip_dialog("Work", "Work.zip", wxID_OK, dialog_path("taken.zip")),
                  expect_error_matching("Could not export: filesystem error: cannot rename: Is a directory \\[" + folder +
                                        "taken\\.zip\\.[0-9a-f]+\\.tmp\\] \\[" + folder + "taken\\.zip\\]"));

    // The first four bytes are the signature of a zip entry and the rest is no valid entry, so a
    // check of the signature alone would let this file through.
    pw_test::write_file(out_path("damaged.zip"), "PK\x03\x04 this is no zip");
    // The expected text comes from running the same import without the window. The assertion after
    // it makes sure this direct call added no directory, which would spoil the later comparison.
    const std::string import_error = error_text([&] { exchange::import_notes(out_path("damaged.zip"), work); });
    ASSERT_EQ(category_count(), categories);
    wxTEST_DIALOG(window->import_notes(), import_chooser("Pagewell / Work", 1),
                  import_zip_dialog(wxID_OK, dialog_path("damaged.zip")), expect_error("Could not import: " + import_error));

    EXPECT_EQ(status(), "before");
    EXPECT_EQ(category_count(), categories);
    EXPECT_EQ(window->notetree->GetSelection(), item_of(work));
    // The root and "Work", with no item left from the failed import.
    EXPECT_EQ(window->notetree->GetCount(), 2u);
    // The two names the test made itself. A temporary file left by the failed export would show up
    // here as a third.
    EXPECT_EQ(out_names(), (std::vector<std::string>{"damaged.zip", "taken.zip"}));
}

TEST_F(DirectoryCommandsTest, ACancelledImportQuestionOrDialogEndsWithoutAWord) {
    prepare_db();
    open();
    out_file("in/a.txt", "ay");
    window->SetStatusText(wxs("before"));
    const std::int64_t categories = category_count();

    // The three places to cancel, in turn: the question, the folder dialog and the zip dialog.
    wxTEST_DIALOG(window->import_notes(), import_chooser("Pagewell", 0, wxID_CANCEL));
    wxTEST_DIALOG(window->import_notes(), import_chooser("Pagewell", 0), import_folder_dialog(wxID_CANCEL));
    wxTEST_DIALOG(window->import_notes(), import_chooser("Pagewell", 1), import_zip_dialog(wxID_CANCEL));
    EXPECT_EQ(status(), "before");
    EXPECT_EQ(category_count(), categories);
}

}  // namespace
}  // namespace pw_exchange_test
