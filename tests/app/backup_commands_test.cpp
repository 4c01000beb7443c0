// The restore and cleanup commands: the backup list, the question after it, what the window shows
// after a restore (also one that failed after the data was replaced), the program's clipboard
// entry, and the cleanup's messages.

#include "editor/editor_fixture.h"

#include "app/toolkit_services.h"
#include "store/backup.h"
#include "store/categories.h"

#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <functional>
#include <regex>
#include <stdexcept>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;
using pagewell::app::TreeItemData;
using pagewell::app::wxs;
using pw_editor_test::ExpectQuestion;

// The whole text is compared once, in the test that restores from the root. The other tests pass
// only the row and the answer, so a change of wording has to be made here alone.
const char* const LIST_MESSAGE =
    "Backups are made before deleting and cleaning up. Restoring replaces all your notes with the chosen "
    "backup; your current notes are backed up first as \"before restore\".";

// Answers a message box after checking its text and caption, and runs `seen` while it is shown:
// what the window shows at that moment is what the user reads the message over.
class ExpectMessageOver : public wxExpectModalBase<wxMessageDialog, ExpectMessageOver> {
public:
    ExpectMessageOver(const std::string& message, const std::string& caption, std::function<void(wxMessageDialog*)> seen)
        : message_(message), caption_(caption), seen_(std::move(seen)) {}

protected:
    // The text and caption checks are non-fatal, so `seen_` still runs and the box is still
    // answered after a mismatch. `seen_` must hold a callable, since calling an empty
    // std::function throws.
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), message_);
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_);
        seen_(dlg);
        return wxID_OK;
    }
    // wxWidgets names the expected dialog with this text when it reports that the box never
    // appeared.
    wxString GetDefaultDescription() const override { return wxString::FromUTF8("message box \"" + message_ + "\""); }

private:
    std::string message_;
    std::string caption_;
    std::function<void(wxMessageDialog*)> seen_;
};

// These tests work on the real system clipboard, which outlives each test, so `SetUp` and
// `TearDown` have to put shared state in place and take it away again.
class BackupCommandsTest : public pw_editor_test::EditorTest {
protected:
    void SetUp() override {
        // The toolkit's clipboard emptier, as the program registers it; the fixture then puts its
        // recorders in place of the sounds and the beeper.
        pagewell::app::install_toolkit_services();
        // Set before the base `SetUp` runs, so that the choice is already made while the fixture
        // sets itself up.
        with_system_clipboard = true;
        EditorTest::SetUp();
        prepare_db();
    }

    void TearDown() override {
        {
            // The inner block ends the lock before the rest of the teardown runs.
            // wxClipboardLocker offers only operator!, hence the double negation, and a clipboard
            // that can't be opened is left as it is.
            wxClipboardLocker locked;
            if (!!locked)
                wxTheClipboard->Clear();
        }
        // An empty function takes out the emptier that `SetUp` registered, so it doesn't stay
        // behind for later tests in the same process.
        pagewell::platform::set_clipboard_emptier({});
        EditorTest::TearDown();
    }

    // The event is handled before this returns, so any modal dialog opens and closes inside the
    // call. That is what lets wxTEST_DIALOG match the dialogs in the order they're listed.
    void command(wxMenuItem* item) {
        wxCommandEvent event(wxEVT_MENU, item->GetId());
        window->ProcessWindowEvent(event);
    }

    // Keeps the order of the store's list, newest first. The row numbers the tests choose in the
    // dialog count in the same order: after `three_states`, 0 is "second" and 1 is "first".
    std::vector<std::string> labels() {
        std::vector<std::string> texts;
        for (const store::BackupEntry& backup : store::list_backups())
            texts.push_back(backup.label);
        return texts;
    }

    // wxTEST_DIALOG builds its expectations before it runs the command, so this list is taken
    // before the restore adds its own "before restore" backup.
    std::vector<wxString> shown_labels() {
        std::vector<wxString> texts;
        for (const std::string& label : labels())
            texts.push_back(wxs(label));
        return texts;
    }

    // What a cut in this program leaves: the notes' files, preferred, and the program's own entry.
    void put_own_entry() {
        wxClipboardLocker locked;
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on with
        // nothing put on the clipboard.
        ASSERT_FALSE(!locked);
        // The composite owns the data objects added to it, and the clipboard takes over the
        // composite in `SetData`, so nothing here is deleted by hand.
        auto* composite = new wxDataObjectComposite();
        auto* files = new wxFileDataObject();
        files->AddFile(wxs(pagewell::platform::path_to_utf8(dir / "kept.txt")));
        composite->Add(files, true);
        auto* own = new wxCustomDataObject(wxDataFormat(wxs("PageWell.Clip")));
        // The record names a different database file, yet the tests expect a successful restore to
        // remove it. Clearing therefore can't depend on the entry belonging to the open database.
        const std::string record = R"({"db": "elsewhere.dat", "op": "cut", "kind": "notes", "ids": [2]})";
        own->SetData(record.size(), record.data());
        composite->Add(own);
        wxTheClipboard->SetData(composite);
    }

    // Files copied in another program.
    void put_foreign_files() {
        wxClipboardLocker locked;
        ASSERT_FALSE(!locked);
        // Only the file format is offered, without the program's own one. That difference is what
        // decides whether a restore may empty the clipboard.
        auto* files = new wxFileDataObject();
        files->AddFile(wxs(pagewell::platform::path_to_utf8(dir / "report.txt")));
        wxTheClipboard->SetData(files);
    }

    // The format name must be spelled exactly as in `put_own_entry`, since wxWidgets identifies a
    // custom format by its name.
    static bool own_entry_on_clipboard() { return wxTheClipboard->IsSupported(wxDataFormat(wxs("PageWell.Clip"))); }
    static bool files_on_clipboard() { return wxTheClipboard->IsSupported(wxDataFormat(wxDF_FILENAME)); }

    // Lists only the directories directly below the root, in the order shown. The cookie holds the
    // position of the walk, so the same one goes to both calls.
    std::vector<std::string> tree_children() const {
        std::vector<std::string> texts;
        const wxTreeItemId root = window->notetree->GetRootItem();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = window->notetree->GetFirstChild(root, cookie); c.IsOk();
             c = window->notetree->GetNextChild(root, cookie))
            texts.push_back(window->notetree->GetItemText(c).utf8_string());
        return texts;
    }

    // Reads the database and not the list control, so it shows what is stored whatever the window
    // displays. The sorting makes the result independent of the order of insertion.
    std::vector<std::string> stored_note_names() {
        std::vector<std::string> names;
        for (const auto& row : store::database().fetch_all("SELECT name FROM note ORDER BY name"))
            names.push_back(row[0].as_text());
        return names;
    }

    // Compares the file name alone, so the folder the sounds are loaded from doesn't matter.
    bool close_sound_played() const {
        for (const fs::path& played : sounds)
            if (played.filename() == "closenote.wav")
                return true;
        return false;
    }

    // The state a restore brings back ("first"), a later backup ("second"), and the live data the
    // window opens on: a note "kept" with unsaved changes in the editor, "New dir" selected.
    void three_states() {
        // "first" holds the note with "first text" and "Old dir"; "second" adds "middle". The live
        // data then has "live text", "New dir" and "added", so each state can be told from the
        // others by its notes.
        kept = stored_note("kept", "first text");
        add_category("Old dir", 1);
        ASSERT_TRUE(store::create_backup("first"));
        stored_note("middle", "");
        ASSERT_TRUE(store::create_backup("second"));
        // Written to the store before the window opens, so the editor loads "live text" and the
        // typing gives "live text typed", of which only the first part is stored.
        store::update_note_content(kept, "live text");
        new_dir = add_category("New dir", 1);
        stored_note("added", "", "", new_dir);
        open();
        // The open note lies outside the selected directory, so the list, the tree selection and
        // the editor each have something of their own to lose or keep.
        window->notetree->SelectItem(window->category_items.at(new_dir));
        window->open_note(kept, false);
        type(" typed");
    }

    std::int64_t kept = 0;
    std::int64_t new_dir = 0;
};

TEST_F(BackupCommandsTest, WithoutBackupsOnlyTheInformationBoxAppears) {
    open();
    // A known text beforehand makes any status message from the command visible in the last check.
    window->SetStatusText(wxs("before"));
    wxTEST_DIALOG(command(window->restoreitem),
                  ExpectMessageOver("There are no backups yet.", "Restore backup", [](wxMessageDialog* box) {
                      // The mask limits the comparison to the buttons and the icon, so other style
                      // flags can't fail it.
                      EXPECT_EQ(box->GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK),
                                wxOK | wxICON_INFORMATION);
                  }));
    EXPECT_EQ(status(), "before");
}

TEST_F(BackupCommandsTest, ARestoreBringsTheChosenBackupBackAndShowsItFromTheRoot) {
    three_states();
    put_own_entry();
    const std::vector<std::string> before = labels();
    ASSERT_EQ(before.size(), 2u);
    const std::regex label_form(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - (first|second))");
    for (const std::string& label : before)
        EXPECT_TRUE(std::regex_match(label, label_form)) << label;
    EXPECT_TRUE(before[0].ends_with(" - second")) << "newest first";

    wxTEST_DIALOG(command(window->restoreitem),
                  wxExpectModal<wxSingleChoiceDialog>(1, wxID_OK, wxs(LIST_MESSAGE), wxs("Restore backup"),
                                                      shown_labels()),
                  ExpectQuestion(wxID_NO, "restoring a backup"));

    // "middle" and "added" came after the chosen backup, so their absence shows that row 1 was
    // restored and not row 0.
    EXPECT_EQ(stored_note_names(), std::vector<std::string>{"kept"});
    EXPECT_EQ(stored_content(kept), "first text");
    EXPECT_EQ(draft_count(), 0);

    EXPECT_FALSE(window->note);
    EXPECT_FALSE(window->notefield->IsShown());
    EXPECT_EQ(title(), "Pagewell [dev]");
    // The note closes because its data was replaced, not because the user closed it, so no sound
    // is expected.
    EXPECT_FALSE(close_sound_played());
    EXPECT_EQ(tree_children(), std::vector<std::string>{"Old dir"});
    EXPECT_EQ(window->notetree->GetSelection(), window->notetree->GetRootItem());
    EXPECT_FALSE(window->category_items.contains(new_dir));
    // The list has moved from "New dir" to the root's notes, with no row selected and the
    // remembered position reset to -1 to match.
    EXPECT_EQ(rows(window->notelist), std::vector<std::string>{"kept"});
    EXPECT_EQ(window->notelist->GetSelectedItemCount(), 0);
    EXPECT_EQ(window->notelistpos, -1);
    EXPECT_EQ(status(), "Backup restored.");

    EXPECT_FALSE(own_entry_on_clipboard());
    EXPECT_FALSE(files_on_clipboard()) << "the whole clipboard goes with the program's entry";

    // The data replaced, typed text included, is the newest backup now.
    const std::vector<std::string> after = labels();
    // The two backups from `three_states` plus the one the restore makes of the replaced data.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].ends_with(" - before restore")) << after[0];
}

TEST_F(BackupCommandsTest, SavingBeforeARestoreKeepsTheTypedTextInTheBeforeRestoreBackup) {
    three_states();
    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(1),
                  ExpectQuestion(wxID_YES, "restoring a backup"));
    // Answering Yes saves "live text typed" first, but the restore then replaces it. The saved
    // text survives only in the backup made in between.
    EXPECT_EQ(stored_content(kept), "first text");
    EXPECT_EQ(status(), "Backup restored.");

    // Restoring that backup brings the saved text back.
    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(0));
    // Row 0 is now the "before restore" backup. No question is expected this time, because the
    // first restore closed the note.
    EXPECT_EQ(stored_content(kept), "live text typed");
    EXPECT_EQ(tree_children(), (std::vector<std::string>{"New dir", "Old dir"}));
}

TEST_F(BackupCommandsTest, BackingOutChangesNothing) {
    three_states();
    put_own_entry();
    // Taken before the dialogs, so that the checks below compare with the actual state and not
    // with assumed values.
    const wxTreeItemId selected = window->notetree->GetSelection();
    const std::vector<std::string> listed = rows(window->notelist);

    // Cancel in the list asks nothing more (an unexpected question would fail the test).
    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(0, wxID_CANCEL));
    // Cancel in the question restores nothing.
    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(0),
                  ExpectQuestion(wxID_CANCEL, "restoring a backup"));

    // Still two, so the backup of the current data may be made only once the question has been
    // answered with something other than Cancel.
    EXPECT_EQ(labels().size(), 2u) << "no before-restore backup";
    // Cancel must not save either: the store keeps "live text" while the editor still holds the
    // typed addition.
    EXPECT_EQ(stored_content(kept), "live text");
    EXPECT_EQ(stored_note_names(), (std::vector<std::string>{"added", "kept", "middle"}));
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, kept);
    EXPECT_EQ(editor_text(), "live text typed");
    EXPECT_EQ(status(), "Modified");
    EXPECT_EQ(window->notetree->GetSelection(), selected);
    EXPECT_EQ(rows(window->notelist), listed);
    EXPECT_TRUE(own_entry_on_clipboard());
}

TEST_F(BackupCommandsTest, AnotherProgramsFilesStayOnTheClipboard) {
    stored_note("kept", "");
    ASSERT_TRUE(store::create_backup("first"));
    open();
    put_foreign_files();
    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(0));
    EXPECT_EQ(status(), "Backup restored.");
    EXPECT_TRUE(files_on_clipboard());
}

TEST_F(BackupCommandsTest, ARestoreThatFailsBeforeReplacingLeavesTheWindowAsItWas) {
    three_states();
    put_own_entry();
    fs::create_directories(dir / "backups");
    // The stamp in the name sorts this file ahead of both real backups, so it is row 0. Its
    // content has no SQLite header, which gives the error text expected below.
    pw_test::write_file(dir / "backups" / "db-dev-20300101-120000-000000-broken.dat", "not a database at all");
    const wxTreeItemId selected = window->notetree->GetSelection();
    const std::vector<std::string> listed = rows(window->notelist);

    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(0),
                  ExpectQuestion(wxID_NO, "restoring a backup"),
                  pw_test::ExpectMessage(wxID_OK, wxs("Could not restore the backup: file is not a database"),
                                         wxs("Error")));

    EXPECT_EQ(stored_note_names(), (std::vector<std::string>{"added", "kept", "middle"}));
    // The question was answered No, yet the note stays open: it may be closed only once the data
    // has really been replaced.
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, kept);
    EXPECT_EQ(window->notetree->GetSelection(), selected);
    EXPECT_EQ(rows(window->notelist), listed);
    EXPECT_TRUE(window->category_items.contains(new_dir));
    EXPECT_TRUE(own_entry_on_clipboard());
}

TEST_F(BackupCommandsTest, ARestoreThatFailsAfterReplacingShowsTheRestoredDataBeforeTheError) {
    three_states();
    put_own_entry();
    // The handler throws when the store announces the restore, at which point the data is already
    // replaced. The object must live until the command has run, so it is a named local.
    const store::ScopedHandler failing(store::events::RESTORED,
                                       [](const store::EventArgs&) { throw std::runtime_error("listener failed"); });

    wxTEST_DIALOG(command(window->restoreitem), wxExpectModal<wxSingleChoiceDialog>(1),
                  ExpectQuestion(wxID_NO, "restoring a backup"),
                  ExpectMessageOver("Could not restore the backup: listener failed", "Error", [this](wxMessageDialog*) {
                      // These checks run while the error box is open. Made after the command, they
                      // would also pass if the window were refreshed only once the box had closed.
                      EXPECT_FALSE(own_entry_on_clipboard());
                      EXPECT_FALSE(window->note);
                      EXPECT_FALSE(window->notefield->IsShown());
                      EXPECT_EQ(tree_children(), std::vector<std::string>{"Old dir"});
                      EXPECT_FALSE(window->category_items.contains(new_dir));
                      EXPECT_EQ(window->notetree->GetSelection(), window->notetree->GetRootItem());
                      EXPECT_EQ(rows(window->notelist), std::vector<std::string>{"kept"});
                      EXPECT_EQ(window->notelistpos, -1);
                  }));
    // The restored data stays in spite of the error, but the success message must not appear in
    // the status bar.
    EXPECT_EQ(stored_content(kept), "first text");
    EXPECT_NE(status(), "Backup restored.");
}

TEST_F(BackupCommandsTest, ACleanupReportsSuccessAndLeavesACleanupBackup) {
    kept = stored_note("kept", "text");
    open();
    window->open_note(kept, false);
    type(" typed");

    // No unsaved-changes question: the cleanup leaves the notes alone.
    wxTEST_DIALOG(command(window->dbcleanup),
                  ExpectMessageOver("Database has been cleaned up successfully.", "Success", [](wxMessageDialog* box) {
                      // Unlike the information box for missing backups, this mask covers centring
                      // and leaves the icon unchecked.
                      EXPECT_EQ(box->GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO | wxCENTRE),
                                wxOK | wxCENTRE);
                  }));
    const std::vector<std::string> after = labels();
    // No backup existed before, so the single entry must come from the cleanup itself.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].ends_with(" - cleanup")) << after[0];
    // The typed text is still in the editor and still unsaved, so the cleanup neither saved nor
    // reloaded the note.
    EXPECT_EQ(editor_text(), "text typed");
    EXPECT_EQ(status(), "Modified");
}

TEST_F(BackupCommandsTest, AFailingCleanupShowsTheStoresError) {
    open();
    // Throwing before the vacuum makes the cleanup fail with a known text, which the error box
    // must show after its own introduction.
    const store::ScopedHandler failing(store::events::BEFORE_VACUUM,
                                       [](const store::EventArgs&) { throw std::runtime_error("disk full"); });
    wxTEST_DIALOG(command(window->dbcleanup),
                  pw_test::ExpectMessage(wxID_OK, wxs("An error occurred while cleaning up the database: disk full"),
                                         wxs("Error")));
}

}  // namespace
}  // namespace pw_app_test
