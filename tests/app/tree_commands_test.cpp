// The directory tree's commands through the window: its keys, delete, rename, the new-directory
// command and the ids of a subtree.

#include "window_fixture.h"

#include "store/backup.h"
#include "store/categories.h"
#include "store/events.h"
#include "store/notes.h"

#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <set>
#include <stdexcept>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;
using pagewell::app::ApplicationOptions;
using pagewell::app::TreeItemData;

// The window with its clipboard commands recorded instead of run.
class RecordingWindow : public Application {
public:
    using Application::Application;
    // Joins both arguments with a space, so cutting a directory is recorded as "cut category". The
    // base class is not called, which keeps the real clipboard out of the test.
    void clip(const std::string& op, const std::string& kind) override { calls.push_back(op + " " + kind); }
    void paste() override { calls.push_back("paste"); }
    // Grows with each call until a test clears it, so a test that checks several keys must empty
    // it before each one.
    std::vector<std::string> calls;
};

// Answers a message box with `id` after checking its text, caption and style bits.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(int id, const char* message, const char* caption, long style)
        : id_(id), message_(message), caption_(caption), style_(style) {}

protected:
    // Runs in place of showing the dialog. A mismatch in the checks is recorded but does not stop
    // the test, so the window's code still gets its answer and finishes normally.
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), message_);
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_);
        // Masking with style_ checks only the requested bits: a missing one fails, while extra
        // styles on the dialog are accepted.
        EXPECT_EQ(dlg->GetMessageDialogStyle() & style_, style_);
        return id_;
    }

private:
    int id_;
    std::string message_, caption_;
    long style_;
};

const char* const DELETE_QUESTION = "Are you sure you want to delete this directory and all notes inside it?";

ExpectBox delete_question(int answer) {
    return ExpectBox(answer, DELETE_QUESTION, "Delete directory", wxYES_NO | wxICON_WARNING);
}

// An error box has only one answer, so the caller gives just the text. Listed after a question in
// wxTEST_DIALOG, it must also appear after it.
ExpectBox error_box(const char* message) {
    return ExpectBox(wxID_OK, message, "Error", wxOK | wxICON_ERROR);
}

// Answers a text-entry dialog with `value`, recording the text it offered first.
class ExpectEntry : public wxExpectModalBase<wxTextEntryDialog, ExpectEntry> {
public:
    // `offered` may be null when the first text does not matter. Otherwise it must outlive the
    // dialog, because the pointer is kept and written only when the dialog is invoked.
    ExpectEntry(const char* value, const char* message, const char* caption, std::string* offered = nullptr,
                int id = wxID_OK)
        : value_(value), message_(message), caption_(caption), offered_(offered), id_(id) {}

protected:
    int OnInvoked(wxTextEntryDialog* dlg) const override {
        EXPECT_EQ(pw_test::dialog_message(dlg).utf8_string(), message_);
        EXPECT_EQ(dlg->GetTitle().utf8_string(), caption_);
        // Has to be read before SetValue below replaces the text that the window put in.
        if (offered_)
            *offered_ = dlg->GetValue().utf8_string();
        // The text is filled in even when the answer is Cancel, so a cancelled case also shows
        // that typed text is ignored.
        dlg->SetValue(wxString::FromUTF8(value_));
        return id_;
    }

private:
    std::string value_, message_, caption_;
    std::string* offered_;
    int id_;
};

ExpectEntry rename_entry(const char* value, std::string* offered = nullptr, int id = wxID_OK) {
    return ExpectEntry(value, "", "Rename directory", offered, id);
}

ExpectEntry new_directory_entry(const char* value, int id = wxID_OK) {
    return ExpectEntry(value, "Enter the new note directory name", "New note directory", nullptr, id);
}

class TreeCommandsTest : public WindowTest {
protected:
    // The same window is kept in the fixture's `window`, which the helpers below use, and returned
    // with its own type so that a test can reach `calls`.
    RecordingWindow* open_recording() {
        auto* recording = new RecordingWindow(nullptr, pagewell::app::wxs(pagewell::app::app_title("dev")),
                                              ApplicationOptions{dir.path(), false});
        window = recording;
        return recording;
    }

    wxTreeCtrl* tree() const { return window->notetree; }
    // at() throws for an id without an item, so a directory missing from the tree ends the test
    // instead of passing on an invalid item.
    wxTreeItemId item(std::int64_t id) const { return window->category_items.at(id); }
    wxTreeItemId root() const { return tree()->GetRootItem(); }

    // Lists direct children only, in the order the tree shows them, which lets the tests check
    // sorting. The cookie carries the position from one call to the next and must be the same
    // variable throughout.
    std::vector<std::string> children(const wxTreeItemId& parent) const {
        std::vector<std::string> texts;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree()->GetFirstChild(parent, cookie); c.IsOk(); c = tree()->GetNextChild(parent, cookie))
            texts.push_back(tree()->GetItemText(c).utf8_string());
        return texts;
    }

    // The stored directories as (name, parent) by id.
    static std::map<std::int64_t, std::pair<std::string, std::optional<std::int64_t>>> stored() {
        // Read afresh from the store on each call, so it never reflects the tree. The root is an
        // entry too: one added directory gives a size of 2. Being ordered by id, the map has the
        // highest id last.
        std::map<std::int64_t, std::pair<std::string, std::optional<std::int64_t>>> all;
        for (const store::Category& c : store::get_all_categories())
            all[c.id] = {c.name, c.parent_id};
        return all;
    }

    void select(std::int64_t id) { tree()->SelectItem(item(id)); }

    // Sends a key to the tree's handler; returns whether it was passed on.
    bool press(int key, int modifiers = wxMOD_NONE) {
        // The event is built by hand and given straight to the window's method, so neither the
        // binding nor the control's own key handling takes part. Skipped means that the handler
        // left the key to the tree.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        event.SetAltDown(modifiers & wxMOD_ALT);
        event.SetEventObject(tree());
        window->on_tree_keydown(event);
        return event.GetSkipped();
    }

    // Counts the announcements of one event while the test runs.
    struct Announcements {
        // The handler captures `this`, so the object must stay where it was constructed: a copy or
        // a move would leave the handler counting in the old one.
        Announcements(const char* event) : handler(event, [this](const store::EventArgs&) { ++count; }) {}
        int count = 0;
        // Declared after `count` so that it is destroyed first; no announcement can then reach a
        // counter that is already gone.
        store::ScopedHandler handler;
    };
};

TEST_F(TreeCommandsTest, ClipboardKeysNeedCtrlAndEveryOtherKeyGoesOnToTheTree) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    RecordingWindow* w = open_recording();
    select(work);

    struct Case {
        int key, modifiers;
        const char* call;  // nullptr: passed on, nothing called
    };
    // Ctrl decides: Shift or Alt on top of it changes nothing, as the second and fourth rows show,
    // and neither of them replaces it. Ctrl with a letter that has no command is passed on.
    const Case cases[] = {
        {'X', wxMOD_CONTROL, "cut category"},
        {'X', wxMOD_CONTROL | wxMOD_SHIFT, "cut category"},
        {'C', wxMOD_CONTROL, "copy category"},
        {'C', wxMOD_CONTROL | wxMOD_ALT, "copy category"},
        {'V', wxMOD_CONTROL, "paste"},
        {'X', wxMOD_NONE, nullptr},
        {'X', wxMOD_SHIFT, nullptr},
        {'C', wxMOD_ALT, nullptr},
        {'V', wxMOD_NONE, nullptr},
        {'A', wxMOD_CONTROL, nullptr},
        {WXK_DOWN, wxMOD_NONE, nullptr},
        {WXK_RETURN, wxMOD_NONE, nullptr},
#ifndef wxHAS_GENERIC_TREECTRL
        // The toolkit's own tree takes the menu key for its menu (the tree's menu tests).
        {WXK_MENU, wxMOD_NONE, nullptr},
#endif
        {WXK_F10, wxMOD_SHIFT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
        w->calls.clear();
        const bool passed_on = press(c.key, c.modifiers);
        // A key is either handled or passed on, never both: doing both would let the tree act on a
        // key that has already run a command.
        EXPECT_EQ(passed_on, c.call == nullptr);
        // The full list is compared, so a second or a wrong call fails as well as a missing one.
        EXPECT_EQ(w->calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }

    // Through the control's own event handling, as a real key press arrives.
    w->calls.clear();
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = 'X';
    event.SetControlDown(true);
    event.SetEventObject(tree());
    // press() skips the event binding, so this single case checks that the tree's key events
    // really reach the window's handler.
    tree()->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(w->calls, std::vector<std::string>{"cut category"});
}

TEST_F(TreeCommandsTest, DeleteAndF2AskAboutTheSelectedDirectoryWhateverTheModifiers) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    open();
    select(work);
    // Each listed dialog has to appear, so this checks that the key leads to the question; the
    // false result shows that the key was not passed on. Answering No keeps the directory for the
    // next line.
    wxTEST_DIALOG(EXPECT_FALSE(press(WXK_DELETE, wxMOD_SHIFT)), delete_question(wxID_NO));
    // Cancelled, so the name must survive although the entry was given another text.
    wxTEST_DIALOG(EXPECT_FALSE(press(WXK_F2, wxMOD_CONTROL)), rename_entry("", nullptr, wxID_CANCEL));
    EXPECT_EQ(stored().at(work).first, "Work");
}

TEST_F(TreeCommandsTest, DeleteAndF2DoNothingOnTheRootOrWithNothingSelected) {
    prepare_db();
    add_category("Work", 1);
    open();
    // No dialog may show: the harness fails the test on any unanswered one.
    EXPECT_EQ(tree()->GetSelection(), root());
    // The keys count as handled even when there is nothing to do, so the tree does not get them
    // either.
    EXPECT_FALSE(press(WXK_DELETE));
    EXPECT_FALSE(press(WXK_F2));
    // With no selection the handler has no item whose data it could read, a different path from
    // the root's.
    tree()->UnselectAll();
    EXPECT_FALSE(press(WXK_DELETE));
    EXPECT_FALSE(press(WXK_F2));
    // The root and Work.
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(children(root()), std::vector<std::string>{"Work"});
}

TEST_F(TreeCommandsTest, DeletingADirectoryTakesItsSubtreeAndABackupAndSelectsTheParent) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t ideas = add_category("Ideas", work);
    const std::int64_t deep = add_category("Deep", ideas);
    const std::int64_t home = add_category("Home", 1);
    // Placed two levels below Work and one below the deleted directory, so its loss shows that
    // notes go with nested directories, not just with the selected one.
    const std::int64_t deep_note = add_note("deep note", deep);
    add_note("work note", work);
    open();
    tree()->Expand(item(work));
    select(ideas);

    wxTEST_DIALOG(window->delete_category(), delete_question(wxID_YES));

    // Adding the two counts checks both ids at once: the sum is 0 only if neither is left.
    EXPECT_EQ(stored().count(ideas) + stored().count(deep), 0u);
    EXPECT_THROW(store::get_note(deep_note), store::NoteDoesNotExist);
    EXPECT_EQ(stored().count(home), 1u);
    const std::vector<std::filesystem::path> backups = store::_backup_files();
    ASSERT_EQ(backups.size(), 1u);
    // The backup's name carries the id of the directory that was asked about, not the ids of those
    // below it.
    EXPECT_NE(backups[0].filename().string().find("delete-category-" + std::to_string(ideas)), std::string::npos);

    EXPECT_EQ(children(item(work)), std::vector<std::string>{});
    EXPECT_EQ(window->category_items.count(ideas) + window->category_items.count(deep), 0u);
    // The root, Work and Home remain. A leftover entry would hold the id of a tree item that no
    // longer exists.
    EXPECT_EQ(window->category_items.size(), 3u);
    EXPECT_EQ(tree()->GetSelection(), item(work));
    // The list must follow the selection to the parent, whose one note differs from the one that
    // was deleted.
    EXPECT_EQ(rows(window->notelist), std::vector<std::string>{"work note"});
    EXPECT_EQ(status(), "Folder: Pagewell / Work");
}

TEST_F(TreeCommandsTest, TheParentCollapsesOnlyWhenTheDeletedDirectoryWasAllItHeld) {
    struct Case {
        const char* what;
        bool sibling, grandchild, collapsed;
        // Filled in once the directories exist, which is why the array below is not const.
        std::int64_t parent = 0, deleted = 0;
    };
    // In the second row the parent holds Ideas and Deep. Deleting Ideas removes both, yet the
    // parent is expected to stay expanded; only a deleted directory with no siblings and no
    // children of its own collapses it.
    Case cases[] = {
        {"only child without subdirectories", false, false, true},
        {"only child with a subdirectory", false, true, false},
        {"one of two children", true, false, false},
    };
    prepare_db();
    for (Case& c : cases) {
        c.parent = add_category(c.what, 1);
        c.deleted = add_category("Ideas", c.parent);
        if (c.sibling)
            add_category("Plans", c.parent);
        if (c.grandchild)
            add_category("Deep", c.deleted);
    }
    // Opened after the loop, so one tree holds all three parents. Each case deletes below its own
    // parent and cannot disturb the next.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed before the delete: a parent that was never expanded would meet the collapsed case
        // without the window doing anything.
        tree()->Expand(item(c.parent));
        select(c.deleted);
        wxTEST_DIALOG(window->delete_category(), delete_question(wxID_YES));
        EXPECT_EQ(stored().count(c.deleted), 0u);
        EXPECT_EQ(tree()->IsExpanded(item(c.parent)), !c.collapsed);
        EXPECT_EQ(tree()->GetSelection(), item(c.parent));
    }
}

TEST_F(TreeCommandsTest, DeletingTheRootsLastChildCollapsesTheRoot) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    // One note in each directory, with different titles, so the rows of the list tell which
    // directory it shows.
    add_note("at work", work);
    add_note("at the root", 1);
    open();
    select(work);
    wxTEST_DIALOG(window->delete_category(), delete_question(wxID_YES));
    EXPECT_EQ(children(root()), std::vector<std::string>{});
    EXPECT_FALSE(tree()->IsExpanded(root()));
    EXPECT_EQ(tree()->GetSelection(), root());
    // The list and the status show the root, whichever way the toolkit moved the selection.
    EXPECT_EQ(rows(window->notelist), std::vector<std::string>{"at the root"});
    EXPECT_EQ(status(), "Folder: Pagewell");
}

TEST_F(TreeCommandsTest, ADeleteAnsweredNoOrRefusedByTheStoreChangesNothing) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t ideas = add_category("Ideas", work);
    open();
    select(ideas);

    wxTEST_DIALOG(window->delete_category(), delete_question(wxID_NO));
    EXPECT_EQ(stored().count(ideas), 1u);

    {
        // The handler runs before the store deletes, and its exception stands in for a failed
        // delete. The block limits it to this one attempt, since the handler is removed when
        // `refuse` goes out of scope.
        store::ScopedHandler refuse(store::events::BEFORE_CATEGORY_DELETE,
                                    [](const store::EventArgs&) { throw std::runtime_error("the disk is full"); });
        // The two dialogs are expected in this order: the user has agreed first and then learns
        // the reason, which is the exception's own text after the fixed beginning.
        wxTEST_DIALOG(window->delete_category(), delete_question(wxID_YES),
                      error_box("Could not delete directory: the disk is full"));
    }
    EXPECT_EQ(stored().count(ideas), 1u);
    // The tree may change only after the store has succeeded; removing the item first would leave
    // a stored directory out of sight.
    EXPECT_EQ(children(item(work)), std::vector<std::string>{"Ideas"});
    EXPECT_EQ(window->category_items.count(ideas), 1u);
    EXPECT_EQ(tree()->GetSelection(), item(ideas));
}

TEST_F(TreeCommandsTest, DeletingTheDirectoryOfTheOpenNoteClosesTheEditorWithItsSound) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t ideas = add_category("Ideas", work);
    const std::int64_t open_id = add_note("inside", ideas);
    open();
    // The open note lies in Ideas, one level below the selected directory, so the window has to
    // look at the whole subtree to find that its note is about to go.
    select(work);
    window->open_note(open_id);
    ASSERT_TRUE(window->note);
    // Drops what was played while opening the note, so that only the closing sound can be in the
    // list afterwards.
    sounds.clear();

    wxTEST_DIALOG(window->delete_category(), delete_question(wxID_YES));

    EXPECT_FALSE(window->note);
    EXPECT_FALSE(window->notefield->IsShown());
    EXPECT_EQ(sounds, std::vector<fs::path>{dir / "sounds" / "closenote.wav"});
    EXPECT_EQ(stored().count(work), 0u);
    EXPECT_EQ(tree()->GetSelection(), root());
    // Closing the editor sets the status here, not the folder path that a delete without an open
    // note leaves.
    EXPECT_EQ(status(), "Ready");
}

TEST_F(TreeCommandsTest, UnsavedChangesAreAskedAboutBeforeTheDeleteQuestion) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t open_id = add_note("inside", work);
    open();
    window->open_note(open_id);
    ASSERT_TRUE(window->note);
    // Changes the text as typing would, so the control counts as modified; the check below makes
    // sure of it, as the save question depends on it.
    window->notefield->WriteText(wxString::FromUTF8("changed"));
    ASSERT_TRUE(window->has_unsaved_changes());
    select(work);
    // Only the warning icon is required of the style; the answer differs by case.
    const auto save_question = [](int answer) {
        return ExpectBox(answer, "Save changes before deleting this directory?", "Unsaved changes", wxICON_WARNING);
    };

    // Cancel stops everything; Discard goes on to the delete question, and No there keeps it all.
    wxTEST_DIALOG(window->delete_category(), save_question(wxID_CANCEL));
    wxTEST_DIALOG(window->delete_category(), save_question(wxID_NO), delete_question(wxID_NO));
    EXPECT_EQ(stored().count(work), 1u);
    // Discard gives up the changes only if the delete goes through. After No the editor must still
    // hold the note.
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, open_id);

    // Save, then No: the note stays open, saved.
    wxTEST_DIALOG(window->delete_category(), save_question(wxID_YES), delete_question(wxID_NO));
    EXPECT_EQ(stored().count(work), 1u);
    // Read from the store, not from the editor, so it shows that the save happened although the
    // delete did not.
    EXPECT_EQ(store::get_note(open_id).content, "changed");
    ASSERT_TRUE(window->note);
    EXPECT_FALSE(window->has_unsaved_changes());
}

TEST_F(TreeCommandsTest, AnOpenNoteElsewhereStaysOpenWithoutAQuestion) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t home = add_category("Home", 1);
    const std::int64_t open_id = add_note("elsewhere", home);
    open();
    window->open_note(open_id);
    ASSERT_TRUE(window->note);
    // The edit makes the case strict: unsaved text exists, but outside the deleted subtree, so it
    // must not lead to a save question.
    window->notefield->WriteText(wxString::FromUTF8("changed"));
    select(work);
    sounds.clear();
    // The delete question is the only dialog allowed here.
    wxTEST_DIALOG(window->delete_category(), delete_question(wxID_YES));
    EXPECT_EQ(stored().count(work), 0u);
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, open_id);
    EXPECT_TRUE(window->has_unsaved_changes());
    // No closing sound, because the editor was not closed.
    EXPECT_TRUE(sounds.empty());
}

TEST_F(TreeCommandsTest, RenameOffersTheNameAndSavesATrimmedNewOneInItsSortedPlace) {
    prepare_db();
    const std::int64_t alpha = add_category("Alpha", 1);
    const std::int64_t work = add_category("work", 1);
    add_category("gamma", 1);
    add_category("Zeta", alpha);
    open();
    select(work);
    // A copy taken before the rename. Comparing it later shows that sorting kept the same tree
    // items, so the ids stored in the map stay valid.
    const std::map<std::int64_t, wxTreeItemId> items_before = window->category_items;

    std::string offered;
    // The blanks around the name are removed before saving, as the stored name below shows.
    wxTEST_DIALOG(window->rename_category(), rename_entry("  Aardvark ", &offered));
    EXPECT_EQ(offered, "work");
    // The parent is compared along with the name: a rename must not move the directory.
    EXPECT_EQ(stored().at(work), std::make_pair(std::string("Aardvark"), std::optional<std::int64_t>(1)));
    // The directory goes from last place to first, while its item and the selection stay the same.
    EXPECT_EQ(children(root()), (std::vector<std::string>{"Aardvark", "Alpha", "gamma"}));
    EXPECT_EQ(tree()->GetItemText(item(work)).utf8_string(), "Aardvark");
    EXPECT_EQ(tree()->GetSelection(), item(work));
    EXPECT_EQ(window->category_items, items_before);
    // Alpha's own subtree came through the sort.
    EXPECT_EQ(children(item(alpha)), std::vector<std::string>{"Zeta"});

    // A change of letter case alone is a rename.
    wxTEST_DIALOG(window->rename_category(), rename_entry("AARDVARK"));
    EXPECT_EQ(stored().at(work).first, "AARDVARK");
    EXPECT_EQ(children(root()), (std::vector<std::string>{"AARDVARK", "Alpha", "gamma"}));
}

TEST_F(TreeCommandsTest, RenameRefusalsAndNonChangesWriteNothing) {
    prepare_db();
    add_category("Alpha", 1);
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t inner = add_category("Inner", work);
    add_category("Other", work);
    open();

    struct Case {
        std::int64_t id;
        const char* typed;
        const char* error;  // nullptr: nothing shown
        int button = wxID_OK;
    };
    // Text is trimmed first and then compared: "  Work" with a tab equals the present name and
    // ends quietly, blanks alone become empty and are refused, and "OTHER " clashes with its
    // sibling Other despite the case and the trailing blank.
    const Case cases[] = {
        {work, "  Work\t", nullptr},
        {work, "anything", nullptr, wxID_CANCEL},
        {work, " \t ", "Directory name cannot be empty."},
        {work, "alpha", "There's already a directory with this name in this location."},
        {inner, "OTHER ", "There's already a directory with this name in this location."},
    };
    // Created after the setup, so it sees only what the cases below announce. Zero is expected
    // even for the unchanged name.
    Announcements renamed(store::events::CATEGORY_RENAMED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        select(c.id);
        if (c.error) {
            wxTEST_DIALOG(window->rename_category(), rename_entry(c.typed, nullptr, c.button), error_box(c.error));
        } else {
            wxTEST_DIALOG(window->rename_category(), rename_entry(c.typed, nullptr, c.button));
        }
        // A refused rename must leave the selection in place, so the user can try again at once.
        EXPECT_EQ(tree()->GetSelection(), item(c.id));
    }
    EXPECT_EQ(renamed.count, 0);
    EXPECT_EQ(stored().at(work).first, "Work");
    EXPECT_EQ(stored().at(inner).first, "Inner");
    EXPECT_EQ(children(root()), (std::vector<std::string>{"Alpha", "Work"}));
    EXPECT_EQ(children(item(work)), (std::vector<std::string>{"Inner", "Other"}));

    // The same name under another parent is no clash.
    select(inner);
    // Alpha lies under the root and Inner under Work; only directories with the same parent are
    // compared.
    wxTEST_DIALOG(window->rename_category(), rename_entry("alpha"));
    EXPECT_EQ(stored().at(inner).first, "alpha");
}

TEST_F(TreeCommandsTest, ARenameTheStoreRefusesLeavesTheTreeAsItWas) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    open();
    select(work);
    // Lives until the end of the test, so the reads below happen while renames are still refused;
    // they are not affected by it.
    store::ScopedHandler refuse(store::events::BEFORE_CATEGORY_RENAME,
                                [](const store::EventArgs&) { throw std::runtime_error("locked"); });
    wxTEST_DIALOG(window->rename_category(), rename_entry("Play"), error_box("Could not rename directory: locked"));
    EXPECT_EQ(stored().at(work).first, "Work");
    // The item's text is checked apart from the stored name, since the two could differ if the
    // tree were changed first.
    EXPECT_EQ(tree()->GetItemText(item(work)).utf8_string(), "Work");
}

TEST_F(TreeCommandsTest, NewDirectoryGoesUnderTheSelectedOneSortedSelectedAndFocused) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    add_category("beta", work);
    add_category("Gamma", work);
    open();
    select(work);
    // Focus starts elsewhere, so finding it in the tree at the end shows that the command moved it
    // there.
    window->notelist->SetFocus();

    // Sent as a menu event with the item's own id, which also tests the binding; the later tests
    // call the handler directly.
    wxCommandEvent command(wxEVT_MENU, window->newdirectoryitem->GetId());
    wxTEST_DIALOG(window->ProcessWindowEvent(command), new_directory_entry("  alpha \t"));

    store::Category created;
    // Searching for the plain name also checks the trimming: a directory stored with its blanks or
    // tab would not be found.
    for (const auto& [id, entry] : stored())
        if (entry.first == "alpha")
            created = {id, entry.first, entry.second};
    ASSERT_NE(created.id, 0) << "no directory was created";
    EXPECT_EQ(created.parent_id, work);
    // Sorting ignores letter case: by character codes the capital G would put Gamma before alpha
    // and beta.
    EXPECT_EQ(children(item(work)), (std::vector<std::string>{"alpha", "beta", "Gamma"}));
    ASSERT_EQ(window->category_items.count(created.id), 1u);
    const wxTreeItemId made = item(created.id);
    EXPECT_EQ(tree()->GetItemParent(made), item(work));
    // The control returns the data as its base class. The tree keeps ownership, so the pointer is
    // only read here and never deleted.
    const auto* data = static_cast<const TreeItemData*>(tree()->GetItemData(made));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->id, created.id);
    EXPECT_EQ(data->parent_id, work);
    EXPECT_EQ(tree()->GetSelection(), made);
    EXPECT_EQ(status(), "Folder: Pagewell / Work / alpha");
    // The list must change from Work to the new directory, which has no notes yet.
    EXPECT_TRUE(rows(window->notelist).empty());
    EXPECT_EQ(wxWindow::FindFocus(), window->notetree);
}

TEST_F(TreeCommandsTest, NewDirectoryWithNothingSelectedGoesUnderTheRoot) {
    // The database is not prepared beforehand; the root with id 1 is there after opening all the
    // same, as the new directory's parent below shows.
    open();
    tree()->UnselectAll();
    wxCommandEvent command;
    wxTEST_DIALOG(window->on_newdirectory(command), new_directory_entry("Work"));
    ASSERT_EQ(stored().size(), 2u);
    // The newest directory has the highest id and is therefore the last entry of the map.
    EXPECT_EQ(stored().rbegin()->second, std::make_pair(std::string("Work"), std::optional<std::int64_t>(1)));
    EXPECT_EQ(children(root()), std::vector<std::string>{"Work"});
}

TEST_F(TreeCommandsTest, NewDirectoryRefusalsCreateNothing) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    open();
    struct Case {
        const char* typed;
        const char* error;  // nullptr: cancelled
    };
    // The root is selected, so " WORK " is trimmed and clashes with Work in spite of the case. The
    // message is not the one that a rename gives for a clash.
    const Case cases[] = {
        {"  \t", "Directory name cannot be empty."},
        {" WORK ", "That directory already exists."},
        {"Play", nullptr},
    };
    wxCommandEvent command;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.error) {
            wxTEST_DIALOG(window->on_newdirectory(command), new_directory_entry(c.typed), error_box(c.error));
        } else {
            // Cancelling leaves the name free, so the next attempt with "Play" gets past the
            // checks and fails only in the store.
            wxTEST_DIALOG(window->on_newdirectory(command), new_directory_entry(c.typed, wxID_CANCEL));
        }
    }
    {
        store::ScopedHandler refuse(store::events::BEFORE_CATEGORY_CREATE,
                                    [](const store::EventArgs&) { throw std::runtime_error("read-only"); });
        // The name dialog closes first and the store's reason follows in the error box, after the
        // window's own text.
        wxTEST_DIALOG(window->on_newdirectory(command), new_directory_entry("Play"),
                      error_box("Could not create directory: read-only"));
    }
    // The root and Work: neither the refused names nor the failed attempt left a directory behind.
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(children(root()), std::vector<std::string>{"Work"});
    EXPECT_EQ(tree()->GetSelection(), root());

    // The name the root already has below it is free one level down.
    select(work);
    // Work under the root does not stand in the way, because names are compared only within the
    // chosen parent.
    wxTEST_DIALOG(window->on_newdirectory(command), new_directory_entry("work"));
    EXPECT_EQ(children(item(work)), std::vector<std::string>{"work"});
}

TEST_F(TreeCommandsTest, SubtreeIdsComeFromTheTreeAlone) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t ideas = add_category("Ideas", work);
    const std::int64_t deep = add_category("Deep", ideas);
    const std::int64_t home = add_category("Home", 1);
    open();
    using Ids = std::set<std::int64_t>;
    // The starting item's own id belongs to the result, so a directory without children gives a
    // set of one.
    EXPECT_EQ(window->collect_tree_category_ids(item(deep)), Ids{deep});
    EXPECT_EQ(window->collect_tree_category_ids(item(work)), (Ids{work, ideas, deep}));
    // The root counts as well, with id 1, and both branches below it are followed.
    EXPECT_EQ(window->collect_tree_category_ids(root()), (Ids{1, work, ideas, deep, home}));

    // An item without data adds nothing, but what hangs below it still counts; the store is not read.
    const wxTreeItemId bare = tree()->AppendItem(item(home), wxString::FromUTF8("bare"));
    // The tree takes over the new data object and deletes it with the item. No directory with id
    // 99 was stored, so finding it proves that the ids come from the items.
    tree()->SetItemData(tree()->AppendItem(bare, wxString::FromUTF8("below")), new TreeItemData(99, std::nullopt));
    // Home's own id and 99 from two levels down; the item between them adds no id but does not
    // stop the walk.
    EXPECT_EQ(window->collect_tree_category_ids(item(home)), (Ids{home, 99}));
}

}  // namespace
}  // namespace pw_app_test
