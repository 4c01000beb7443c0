// Cut, copy and paste through the real system clipboard: what a cut or copy puts there, pasting
// records inside one database, pasting files, and every failure's message.

#include "clipboard_fixture.h"

#include "app/note_rows.h"
#include "app/system_clipboard.h"
#include "store/categories.h"
#include "store/record_rows.h"
#include "store/notes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;
using pagewell::app::ClipRecord;
using pagewell::app::clip_record_bytes;
using pagewell::app::TreeItemData;
using pagewell::app::wxs;

// Answers a message box (with OK unless told otherwise) after checking its caption and its text
// (whole, or its start), then runs `on_shown`, which sees the window as it is while the box is up.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    // With prefix_only the text need only begin with `message`, for messages whose end comes from
    // elsewhere.
    ExpectBox(std::string caption, std::string message, bool prefix_only = false,
              std::function<void()> on_shown = {})
        : caption_(std::move(caption)), message_(std::move(message)), prefix_only_(prefix_only),
          on_shown_(std::move(on_shown)) {}

    // Returns a changed copy, so that an expectation can be built and given its answer in one
    // expression inside wxTEST_DIALOG.
    ExpectBox answering(int id) const {
        ExpectBox copy(*this);
        copy.answer_ = id;
        return copy;
    }

protected:
    // Runs in place of the modal dialog, inside the call under test. The checks are EXPECTs
    // because an ASSERT cannot be used in a function that returns a value; a wrong text is
    // reported and the box is still answered, so the test goes on.
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_);
        const std::string shown = dlg->GetMessage().utf8_string();
        if (prefix_only_) {
            EXPECT_TRUE(shown.starts_with(message_)) << shown;
        } else {
            EXPECT_EQ(shown, message_);
        }
        // Called before the answer is returned, so the code that opened the box has not yet gone
        // past it.
        if (on_shown_)
            on_shown_();
        return answer_;
    }

private:
    std::string caption_, message_;
    bool prefix_only_;
    std::function<void()> on_shown_;
    int answer_ = wxID_OK;
};

ExpectBox error_box(std::string message) { return ExpectBox("Error", std::move(message)); }

// A clipboard on which one step fails; the others reach the toolkit's.
class FailingClipboard : public pagewell::app::SystemClipboard {
public:
    // The steps in which a clipboard can fail: three on the way of a cut or copy, and read on the
    // way of a paste.
    enum class Step { open, set, flush, read };
    explicit FailingClipboard(Step step) : step_(step) {}

    // The failing step returns false before the toolkit is reached, so nothing of that step
    // happens; the steps before it have taken real effect.
    bool open() override { return step_ != Step::open && SystemClipboard::open(); }
    bool set_data(std::unique_ptr<wxDataObject> data) override {
        // When this step fails, `data` is still owned here and is freed on return, so the caller
        // has nothing to clean up.
        return step_ != Step::set && SystemClipboard::set_data(std::move(data));
    }
    bool flush() override { return step_ != Step::flush && SystemClipboard::flush(); }
    bool get_data(wxDataObject& data) override { return step_ != Step::read && SystemClipboard::get_data(data); }

private:
    Step step_;
};

// Below the root, which has id 1, lie Work with its child Sub, and Home. The window is not opened
// here: a test first adds its notes and then calls open(), so that the window loads them.
class ClipboardCommands : public ClipboardTest {
protected:
    void SetUp() override {
        ClipboardTest::SetUp();
        prepare_db();
        work = add_category("Work", 1);
        home = add_category("Home", 1);
        sub = add_category("Sub", work);
    }

    // The lookup throws for a directory the window does not know, so the window must be open and
    // must have loaded the directory. Selecting it also fills the note list, which select_rows
    // then works on.
    void select_dir(std::int64_t id) { window->notetree->SelectItem(window->category_items.at(id)); }

    // Selects exactly the rows of these names in the list.
    void select_rows(const std::vector<std::string>& names) {
        for (long row = 0; row < window->notelist->GetItemCount(); ++row) {
            const std::string text = window->notelist->GetItemText(row).utf8_string();
            // Rows that are not named are deselected explicitly, so a selection left from an
            // earlier step cannot join the cut.
            window->notelist->Select(row, std::find(names.begin(), names.end(), text) != names.end());
        }
    }

    std::vector<std::string> names_in(std::int64_t category_id) {
        std::vector<std::string> names;
        for (const store::Note& n : store::get_notes_by_category(category_id))
            names.push_back(n.name);
        return names;
    }

    // Read from the database and not from the tree, so a move is checked where it is stored.
    std::optional<std::int64_t> parent_of_directory(std::int64_t id) {
        return store::get_category_by_id(id).parent_id;
    }

    // Another program's files, made in the test's folder.
    fs::path outside_file(const std::string& name, const std::string& content = "x") {
        // Kept apart from the clipboard folder under "tmp", which a cut or copy empties and
        // refills.
        const fs::path path = dir / "outside" / pagewell::platform::path_from_utf8(name);
        fs::create_directories(path.parent_path());
        pw_test::write_file(path, content);
        return path;
    }

    std::int64_t work = 0, home = 0, sub = 0;
};

TEST_F(ClipboardCommands, ACutPutsTheRecordAndTheFilesOfADatabaseUnderANonAsciiFolder) {
    // The program folder's name is not ASCII, so neither is the database's path.
    const fs::path folder = dir / pagewell::platform::path_from_utf8("J\u00fcrgen");
    // This database replaces the one from SetUp, so the ids of work, home and sub mean nothing in
    // this test; `in` is the directory to use.
    fs::create_directories(folder);
    pagewell::store::init_db(folder / "db-dev.dat");
    const std::int64_t in = add_category("In", 1);
    // Fixed ids let the expected JSON be written out. Selecting 4 and 9 but not 7 shows that the
    // record lists the chosen notes and not a range.
    for (std::int64_t id : {4, 7, 9})
        store::database().execute("INSERT INTO note (id, name, content, parent_id) VALUES (?, ?, ?, ?)",
                                  {id, id == 4 ? "Alpha" : id == 7 ? "Middle" : "Zeta", "text " + std::to_string(id), in});
    // Built directly because the program folder is the one with the non-ASCII name.
    window = new Application(nullptr, wxs("Pagewell [dev]"), pagewell::app::ApplicationOptions{folder, false});
    select_dir(in);
    select_rows({"Alpha", "Zeta"});

    window->clip("cut", "notes");

    EXPECT_EQ(status(), "Cut 2 note(s). Paste with Ctrl+V.");
    // The path as JSON writes it: "ü" as \u00fc and a backslash (Windows) doubled; everything
    // else here is ASCII.
    std::string escaped_db;
    // Works byte by byte, which suits UTF-8: a backslash byte never occurs inside a longer
    // character. The two bytes of "ü" pass through unchanged and are replaced as a whole
    // afterwards.
    for (const char c : pagewell::platform::path_to_utf8(folder / "db-dev.dat"))
        escaped_db += c == '\\' ? std::string(2, '\\') : std::string(1, c);
    escaped_db.replace(escaped_db.find("\u00fc"), std::string("\u00fc").size(), "\\u00fc");
    EXPECT_EQ(own_bytes(), R"({"db": ")" + escaped_db + R"(", "op": "cut", "kind": "notes", "ids": [4, 9]})");
    const fs::path clip = clip_folder();
    // The files follow the order of the ids in the record, each named after its note with .txt
    // added.
    EXPECT_EQ(clipboard_files(), (std::vector<std::string>{pagewell::platform::path_to_utf8(clip / "Alpha.txt"),
                                                           pagewell::platform::path_to_utf8(clip / "Zeta.txt")}));
    EXPECT_EQ(pw_test::read_file(clip / "Zeta.txt"), "text 9");
    EXPECT_EQ(names_in(in), (std::vector<std::string>{"Alpha", "Middle", "Zeta"})) << "a cut moves nothing yet";
    EXPECT_TRUE(window->can_paste());
}

TEST_F(ClipboardCommands, ACutPastedElsewhereMovesTheNotesAndEmptiesTheClipboard) {
    add_note("Plan", work);
    add_note("Notes", work);
    add_note("Kept", work);
    open();
    select_dir(work);
    select_rows({"Notes", "Plan"});
    window->clip("cut", "notes");
    ASSERT_EQ(status(), "Cut 2 note(s). Paste with Ctrl+V.");

    select_dir(home);
    // Any value other than -1 will do; it makes the reset after the paste visible.
    window->notelistpos = 1;
    window->paste();

    EXPECT_EQ(names_in(home), (std::vector<std::string>{"Notes", "Plan"}));
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"Notes", "Plan"}));
    EXPECT_EQ(window->notelistpos, -1);
    EXPECT_EQ(status(), "Pasted into Pagewell / Home.");
    // A cut can be pasted once. If its record stayed, a second paste would try to move notes that
    // have already moved.
    EXPECT_FALSE(own_on_clipboard());
    EXPECT_FALSE(files_on_clipboard()) << "the whole clipboard goes with the cut";
    EXPECT_FALSE(window->can_paste());

    window->paste();  // a second paste finds nothing
    EXPECT_EQ(names_in(home), (std::vector<std::string>{"Notes", "Plan"}));
}

// The note already has its name in this directory, but that must not count as a clash with itself.
// The paste succeeds as usual, so the cut is used up although no note changed its place.
TEST_F(ClipboardCommands, ACutPastedIntoItsOwnDirectoryMovesNothingAndEmptiesTheClipboard) {
    add_note("Plan", work);
    open();
    select_dir(work);
    select_rows({"Plan"});
    window->clip("cut", "notes");
    window->paste();
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"Plan"}));
    EXPECT_EQ(status(), "Pasted into Pagewell / Work.");
    EXPECT_FALSE(own_on_clipboard());
}

TEST_F(ClipboardCommands, ACopyPastesAgainAndAgainWithNumberedNames) {
    add_note("Plan", work);
    open();
    select_dir(work);
    select_rows({"Plan"});
    window->clip("copy", "notes");
    EXPECT_EQ(status(), "Copied 1 note(s). Paste with Ctrl+V.");
    // Both pastes go into the directory that holds the original, so the first takes "Plan (2)" and
    // the second, finding that in use, "Plan (3)".
    window->paste();
    window->paste();
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"Plan", "Plan (2)", "Plan (3)"}));
    EXPECT_EQ(status(), "Pasted into Pagewell / Work.");
    // Unlike a cut, a copy leaves its record in place, which is what makes the next paste
    // possible.
    EXPECT_TRUE(own_on_clipboard());

    // A directory copied into its own parent gets a numbered twin, again at every paste.
    select_dir(work);
    window->clip("copy", "category");
    EXPECT_EQ(status(), "Copied directory Work. Paste with Ctrl+V.");
    // The root is the parent of Work, so the pasted directory meets its original's name there.
    select_dir(1);
    window->paste();
    window->paste();
    std::vector<std::string> top;
    // Only direct children of the root are listed; each copy of Work also brings its own Sub,
    // which would otherwise appear here.
    for (const store::Category& c : store::get_all_categories())
        if (c.parent_id == 1)
            top.push_back(c.name);
    EXPECT_EQ(top, (std::vector<std::string>{"Home", "Work", "Work (2)", "Work (3)"}));
    EXPECT_EQ(window->notetree->GetItemText(window->current_tree_item()).utf8_string(), "Pagewell");
}

TEST_F(ClipboardCommands, ADirectoryCutMovesItsTreeAndTheTreeShowsTheTarget) {
    add_note("Inside", sub);
    open();
    select_dir(sub);
    window->clip("cut", "category");
    EXPECT_EQ(status(), "Cut directory Sub. Paste with Ctrl+V.");
    // A directory is offered to other programs as one folder, not as a list of the notes in it.
    EXPECT_EQ(clipboard_files(), (std::vector<std::string>{pagewell::platform::path_to_utf8(clip_folder() / "Sub")}));

    select_dir(home);
    window->paste();

    // The directory keeps its id and only its parent changes, so `sub` is still valid after the
    // move and finds the item in the refilled tree.
    EXPECT_EQ(parent_of_directory(sub), home);
    EXPECT_EQ(status(), "Pasted into Pagewell / Home.");
    const wxTreeItemId current = window->current_tree_item();
    EXPECT_EQ(window->notetree->GetItemText(current).utf8_string(), "Home");
    EXPECT_EQ(window->tree_item_path(window->category_items.at(sub)), "Pagewell / Home / Sub");
    EXPECT_FALSE(own_on_clipboard());
}

// Where on the stack the tree's items are deleted: a toolkit that freed a subtree by recursion
// would delete its deepest items a whole subtree's frames further down than the top ones.
class DeletionDepths {
public:
    // The handler holds a pointer to this object, so the object must not outlive the tree. As a
    // local of the test it unbinds itself before the window is taken down.
    explicit DeletionDepths(wxTreeCtrl* tree) : tree_(tree) {
        tree_->Bind(wxEVT_TREE_DELETE_ITEM, &DeletionDepths::on_delete, this);
    }
    ~DeletionDepths() { tree_->Unbind(wxEVT_TREE_DELETE_ITEM, &DeletionDepths::on_delete, this); }

    std::size_t deleted = 0;
    // The largest distance between two deletions' places on the stack, in bytes.
    std::uintptr_t spread() const { return deleted == 0 ? 0 : highest_ - lowest_; }

private:
    void on_delete(wxTreeEvent& event) {
        // The address of a local variable marks how deep the stack is at this deletion; volatile
        // keeps the variable in memory.
        volatile char here = 0;
        const auto at = reinterpret_cast<std::uintptr_t>(&here);
        // The first deletion sets both ends, since the initial zeros are no real addresses; later
        // ones only widen the range.
        lowest_ = deleted == 0 ? at : std::min(lowest_, at);
        highest_ = deleted == 0 ? at : std::max(highest_, at);
        ++deleted;
        // Lets the event go on to other handlers, so that watching the deletions does not change
        // how the window reacts to them.
        event.Skip();
    }

    wxTreeCtrl* tree_;
    std::uintptr_t lowest_ = 0, highest_ = 0;
};

// Takes a chain of 1001 directories, Deep and a thousand below it, through copy, move and delete.
// Work that used a stack frame for each level would show here, either as a crash or in the
// measured spread.
TEST_F(ClipboardCommands, ADirectoryAThousandLevelsDeepIsCopiedMovedAndDeleted) {
    const std::int64_t deep = add_category("Deep", work);
    std::int64_t bottom = deep;
    pagewell::store::database().atomic([&] {
        // Each new directory becomes the parent of the next, so `bottom` ends as the id of the
        // deepest one.
        for (int level = 0; level < 1000; ++level)
            bottom = add_category("d", bottom);
    });
    add_note("bottom", bottom);
    std::string bottom_path = "Deep";
    for (int level = 0; level < 1000; ++level)
        bottom_path += " / d";
    open();
    // The root, then Work, Home and Sub, then Deep with its thousand levels: 1005 items in all.
    EXPECT_EQ(window->category_items.size(), 1u + 3 + 1001);
    DeletionDepths deletions(window->notetree);

    // A copy pasted: the tree is filled again, a thousand and one levels deeper than before. The
    // records are put on the clipboard as a cut or copy puts them; the folder a cut or copy writes
    // beside them is the folder export, which the exchange's tests take a thousand levels deep.
    put_on_clipboard(clip_record_bytes({db_text(), "copy", "category", {deep}}), {});
    select_dir(home);
    window->paste();
    // Home was empty before the paste, so its only child is the copied Deep.
    const std::int64_t copy = store::select_categories("SELECT id, name, parent_id FROM category WHERE parent_id = ?",
                                                       {home})
                                  .at(0)
                                  .id;
    EXPECT_EQ(store::_collect_category_ids(copy).size(), 1001u);
    // Holds because the copy is made from the top down with consecutive ids: 1001 directories take
    // the ids from copy to copy + 1000, the last being the deepest.
    const std::int64_t copied_bottom = copy + 1000;
    EXPECT_EQ(window->tree_item_path(window->category_items.at(copied_bottom)), "Pagewell / Home / " + bottom_path);
    EXPECT_EQ(names_in(copied_bottom), std::vector<std::string>{"bottom"});

    // The original cut and pasted under Sub.
    put_on_clipboard(clip_record_bytes({db_text(), "cut", "category", {deep}}), {});
    select_dir(sub);
    window->paste();
    EXPECT_FALSE(own_on_clipboard());
    EXPECT_EQ(parent_of_directory(deep), sub);
    // The move keeps the ids, so the old `bottom` is found at its new path; only the part above
    // Deep has changed.
    EXPECT_EQ(window->tree_item_path(window->category_items.at(bottom)), "Pagewell / Work / Sub / " + bottom_path);

    // The copy deleted.
    select_dir(copy);
    wxTEST_DIALOG(window->delete_category(),
                  ExpectBox("Delete directory", "Are you sure you want to delete this directory and all notes inside it?")
                      .answering(wxID_YES));
    EXPECT_FALSE(window->category_items.contains(copy));
    EXPECT_FALSE(window->category_items.contains(copied_bottom));
    // The copy's 1001 items are gone, which brings the map from 2006 entries back to 1005; the
    // moved original is untouched.
    EXPECT_EQ(window->category_items.size(), 1u + 3 + 1001);
    EXPECT_EQ(store::_collect_category_ids(copy).size(), 0u);
    EXPECT_EQ(names_in(bottom), std::vector<std::string>{"bottom"});

    // Two fillings emptied and one subtree deleted, each item on its own at the same depth.
    EXPECT_EQ(deletions.deleted, (1004u) + (1004u + 1001) + 1001);
    // The tally is 1004 + 2005 + 1001 = 4010 deletions, the root staying in place at each refill.
    // Over a thousand levels this limit leaves about 16 bytes a level, less than recursion would
    // need, so it holds only if the depth of an item does not add to the stack.
    EXPECT_LT(deletions.spread(), 16384u);
}

// Covers the refusals of a paste. In each case the message is shown, the status text stays as it
// was and the record remains on the clipboard, so the user can paste again elsewhere.
TEST_F(ClipboardCommands, APasteThatFailsShowsWhyAndKeepsTheClipboard) {
    const std::int64_t plan = add_note("Plan", work);
    const std::int64_t fine = add_note("Fine", work);
    const std::int64_t gone = add_note("Gone", work);
    add_note("plan", home);  // differs from the cut "Plan" in A-Z case only
    add_note("\u00dcber", home);
    const std::int64_t uber = add_note("\u00dcber", sub);
    open();
    struct Case {
        const char* what;
        ClipRecord record;  // db filled in below
        std::int64_t target;
        std::string message;
    };
    // Fine is in the same cut as Plan and clashes with nothing, yet it must stay too: one clash
    // stops the whole move. The message gives the name as the cut note has it, "Plan", not the
    // "plan" already in Home.
    const std::vector<Case> cases = {
        {"a directory into itself", {"", "cut", "category", {work}}, work,
         "Could not paste: A directory cannot be pasted into itself."},
        {"a directory into one below it", {"", "copy", "category", {work}}, sub,
         "Could not paste: A directory cannot be pasted into itself."},
        {"a name clashing in A-Z case", {"", "cut", "notes", {fine, plan}}, home,
         "This directory already has notes named: Plan. Nothing was moved."},
        {"a name clashing beyond A-Z", {"", "cut", "notes", {uber}}, home,
         "This directory already has notes named: \u00dcber. Nothing was moved."},
        {"a note deleted since the cut", {"", "cut", "notes", {gone}}, home,
         "Could not paste: Note " + std::to_string(gone) + " does not exist."},
    };
    // Done after the window was opened, so the record names a note that existed when the window
    // loaded its data.
    store::database().execute("DELETE FROM note WHERE id = ?", {gone});

    // Taken by value because the database path is filled into the record, and the table is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.record.db = db_text();
        put_on_clipboard(clip_record_bytes(c.record), {});
        select_dir(c.target);
        const std::string before = status();
        wxTEST_DIALOG(window->paste(), error_box(c.message));
        EXPECT_EQ(status(), before);
        EXPECT_TRUE(own_on_clipboard());
    }
    // Fine and Plan never left. Gone is missing only because the test deleted it.
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"Fine", "Plan"}));
    EXPECT_EQ(names_in(sub), (std::vector<std::string>{"\u00dcber"}));
    EXPECT_EQ(parent_of_directory(work), 1);
}

TEST_F(ClipboardCommands, NothingIsCutWithoutASelectionOrFromTheRoot) {
    add_note("Plan", 1);
    open();
    // A file list from elsewhere is put there first, so that a command which wrongly emptied or
    // replaced the clipboard would be noticed.
    put_on_clipboard(std::nullopt, {outside_file("kept.txt")});
    window->notetree->SelectItem(window->notetree->GetRootItem());
    window->notelist->Select(0, false);
    const std::string before = status();

    window->clip("cut", "category");
    window->clip("copy", "notes");

    EXPECT_EQ(status(), before);
    EXPECT_FALSE(own_on_clipboard());
    EXPECT_EQ(clipboard_files().size(), 1u);
    // The command stops before the export, so even the folder for the files is not created.
    EXPECT_FALSE(fs::exists(clip_folder()));
}

TEST_F(ClipboardCommands, AFailingExportShowsWhyAndLeavesTheClipboard) {
    open();
    put_on_clipboard(std::nullopt, {outside_file("kept.txt")});
    select_dir(sub);
    // Deleted behind the window's back, by another copy of the program.
    store::database().execute("DELETE FROM category WHERE id = ?", {sub});
    const std::string before = status();
    // The tree still shows Sub, so the command starts as usual and fails while exporting, before
    // the clipboard is touched; the earlier file list must therefore survive.
    wxTEST_DIALOG(window->clip("cut", "category"),
                  error_box("Could not cut: Directory " + std::to_string(sub) + " does not exist."));
    EXPECT_EQ(status(), before);
    EXPECT_FALSE(own_on_clipboard());
    EXPECT_EQ(clipboard_files().size(), 1u);
}

TEST_F(ClipboardCommands, EachFailingClipboardStepIsABusyClipboard) {
    add_note("Plan", work);
    open();
    select_dir(work);
    select_rows({"Plan"});
    for (auto step : {FailingClipboard::Step::open, FailingClipboard::Step::set, FailingClipboard::Step::flush}) {
        SCOPED_TRACE(static_cast<int>(step));
        fs::create_directories(clip_folder());
        // A leftover from an earlier cut or copy. Its absence afterwards shows that the folder was
        // emptied, and the presence of Plan.txt that the export came before the failing step.
        pw_test::write_file(clip_folder() / "stale.txt", "from before");
        window->SetStatusText(wxs("before"));
        window->system_clipboard = std::make_shared<FailingClipboard>(step);
        wxTEST_DIALOG(window->clip("copy", "notes"), error_box("The clipboard is busy. Try again."));
        // The text set before the command must remain, since a status line saying "Copied" would
        // be wrong when the clipboard did not take the data.
        EXPECT_EQ(status(), "before");
        EXPECT_FALSE(fs::exists(clip_folder() / "stale.txt"));
        EXPECT_EQ(pw_test::read_file(clip_folder() / "Plan.txt"), "") << "the folder is refilled";
    }

    // A clipboard that cannot be read pastes nothing and says nothing.
    window->system_clipboard.reset();
    window->clip("copy", "notes");
    window->system_clipboard = std::make_shared<FailingClipboard>(FailingClipboard::Step::read);
    window->paste();
    // Had the record been read, the paste into Work would have added "Plan (2)".
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"Plan"}));
}

TEST_F(ClipboardCommands, ARecordOfAnotherDatabaseImportsTheFiles) {
    open();
    const fs::path a = outside_file("a.txt", "first");
    const fs::path b = outside_file("b.md", "- [ ] milk");
    // Changes letter case only, so the record names the same path in other letters. It must count
    // as another database, even where the file system ignores case.
    std::string other_case = db_text();
    for (char& c : other_case)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        std::optional<std::string> own;
    };
    const Case cases[] = {
        {"another database", clip_record_bytes({"/elsewhere/db-dev.dat", "cut", "notes", {1}})},
        {"this path in other letter case", clip_record_bytes({other_case, "cut", "notes", {1}})},
        {"an entry that is no record", std::string(R"({"db": ")" + db_text() + R"(", "op": "cut"})")},
        {"no entry at all", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts without notes, so the names "a" and "b" come from this case's import
        // and meet no earlier ones.
        store::database().execute("DELETE FROM note");
        put_on_clipboard(c.own, {a, b});
        select_dir(home);
        window->paste();
        EXPECT_EQ(names_in(home), (std::vector<std::string>{"a", "b"}));
        // The file b.md holds a task line, "- [ ] milk", and so arrives as a checklist; a.txt
        // becomes a plain note.
        EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"a", "b, checklist"}));
        EXPECT_EQ(status(), "Imported 2 note(s) into Pagewell / Home.");
        EXPECT_EQ(window->notetree->GetItemText(window->current_tree_item()).utf8_string(), "Home");
        EXPECT_EQ(window->notelistpos, -1);
        EXPECT_EQ(clipboard_files().size(), 2u) << "an import leaves the clipboard as it is";
    }
}

TEST_F(ClipboardCommands, SkippedFilesAreReportedUpToTenByName) {
    open();
    const std::string types = ".txt, .md, .markdown, .text, .html, .htm";
    // The two sides of the limit: with 10 skipped files every name is listed, with 11 the list
    // stops at f10.jpg and ends in ", ...", while the count still says 11.
    for (int skipped : {10, 11}) {
        SCOPED_TRACE(skipped);
        std::vector<std::string> files{pagewell::platform::path_to_utf8(outside_file("note.txt"))};
        std::string names;
        for (int i = 1; i <= skipped; ++i) {
            files.push_back(pagewell::platform::path_to_utf8(outside_file("f" + std::to_string(i) + ".jpg")));
            if (i <= 10)
                names += (i > 1 ? ", f" : "f") + std::to_string(i) + ".jpg";
        }
        const std::string report = "Imported 1 note(s).\n\nSkipped " + std::to_string(skipped) +
                                   " file(s) that aren't " + types + ": " + names + (skipped > 10 ? ", ..." : "");
        // Calls the file import directly, so the long list need not go through the clipboard. The
        // one good file, note.txt, is imported in spite of the skipped ones.
        wxTEST_DIALOG(window->paste_files(files, home), ExpectBox("Paste", report));
        EXPECT_EQ(status(), "Imported 1 note(s) into Pagewell / Home.");
    }
}

TEST_F(ClipboardCommands, AnImportThatFailsPartWayShowsWhatArrivedBeforeTheMessage) {
    open();
    const fs::path a = outside_file("a.txt");
    // Its ending is one the import accepts, so it is not skipped as a foreign type but opened, and
    // fails there. Standing between two good files, it shows that the import stops at it: a
    // arrives, c does not.
    const fs::path bad = outside_file("bad.zip", "not a zip at all");
    const fs::path c = outside_file("c.txt");
    put_on_clipboard(std::nullopt, {a, bad, c});
    select_dir(work);
    std::vector<std::string> rows_while_shown;
    // Only the start of the message is fixed. The rows are taken while the box is up, because
    // reading them afterwards could not tell whether the list was refreshed before or after the
    // message.
    wxTEST_DIALOG(window->paste(), ExpectBox("Error", "Could not paste: ", true, [&] {
                      rows_while_shown = rows(window->notelist);
                  }));
    EXPECT_EQ(rows_while_shown, (std::vector<std::string>{"a"}));
    EXPECT_EQ(names_in(work), (std::vector<std::string>{"a"}));
    EXPECT_EQ(window->notetree->GetItemText(window->current_tree_item()).utf8_string(), "Work");
}

TEST_F(ClipboardCommands, TheOpenNoteMovedByAPasteKnowsItsNewDirectory) {
    const std::int64_t plan = add_note("Plan", work);
    open();
    select_dir(work);
    // The note is opened before the cut, so the window holds a copy of its data that still names
    // Work as its directory until the paste updates it.
    window->open_note(plan, false);
    select_rows({"Plan"});
    window->clip("cut", "notes");
    select_dir(home);
    window->paste();

    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->parent_id, home);
    // Deleting its new directory now closes it.
    select_dir(home);
    wxTEST_DIALOG(window->delete_category(),
                  ExpectBox("Delete directory", "Are you sure you want to delete this directory and all notes "
                                                "inside it?")
                      .answering(wxID_YES));
    // The window finds the open note by the directory stored with it. With the old parent it would
    // go on showing a note that was deleted along with Home.
    EXPECT_FALSE(window->note);
}

TEST_F(ClipboardCommands, TheKeysOfTheListAndTheTreeReachTheClipboard) {
    add_note("Plan", work);
    open();
    select_dir(work);
    select_rows({"Plan"});
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'C';
    key.SetControlDown(true);
    // Handed straight to the control's handler, which runs before this call returns; no keyboard
    // focus or shown window is needed.
    window->notelist->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(status(), "Copied 1 note(s). Paste with Ctrl+V.");

    select_dir(home);
    wxKeyEvent paste_key(wxEVT_KEY_DOWN);
    paste_key.m_keyCode = 'V';
    paste_key.SetControlDown(true);
    window->notetree->GetEventHandler()->ProcessEvent(paste_key);
    // Home was empty, so the copy keeps its plain name without a number.
    EXPECT_EQ(names_in(home), (std::vector<std::string>{"Plan"}));
}

}  // namespace
}  // namespace pw_app_test
