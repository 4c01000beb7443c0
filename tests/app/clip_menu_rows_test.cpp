// The clipboard rows of the tree's and the note list's menus over the real system clipboard:
// Paste follows what the clipboard holds when the menu is made, and the rows start the clipboard
// commands on what the menu is for.

#include "clipboard_fixture.h"
#include "popup_menu_fixture.h"

#include "store/notes.h"

#include <wx/clipbrd.h>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;
using pagewell::app::clip_record_bytes;

// Work holds Alpha, Beta and Gamma as rows 0, 1 and 2, and Home starts empty, so a paste into Home
// shows exactly what was cut.
class ClipMenuRowsTest : public ClipboardTest {
protected:
    void SetUp() override {
        ClipboardTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the setup would go on with no usable clipboard.
        if (HasFatalFailure())
            return;
        prepare_db();
        work = add_category("Work", 1);
        home = add_category("Home", 1);
        alpha = add_note("Alpha", work);
        beta = add_note("Beta", work);
        gamma = add_note("Gamma", work);
        recording = open_recording_window(dir.path(), recorder);
        // The tests read the real clipboard after a menu choice, so the window must carry its
        // clipboard commands out instead of merely recording them.
        recording->record_clipboard = false;
        window = recording;
        window->notetree->SelectItem(window->category_items.at(work));
    }

    // The Paste row of each menu: the root's, a directory's, a note row's and the list's without a row.
    std::vector<MenuRow> paste_rows() {
        std::vector<std::unique_ptr<wxMenu>> menus;
        menus.push_back(window->make_tree_context_menu(window->notetree->GetRootItem()));
        menus.push_back(window->make_tree_context_menu(window->category_items.at(work)));
        menus.push_back(window->make_list_context_menu(0));
        menus.push_back(window->make_list_context_menu(-1));
        std::vector<MenuRow> found;
        // Rows are collected from all four menus in a fixed order. Comparing the result with a
        // list of four also catches a menu that has no Paste row, or two.
        for (const auto& menu : menus)
            for (const MenuRow& row : pw_test::menu_rows(*menu))
                if (row.label.starts_with("Paste"))
                    found.push_back(row);
        return found;
    }

    std::vector<std::string> names_in(std::int64_t category_id) {
        std::vector<std::string> names;
        for (const store::Note& n : store::get_notes_by_category(category_id))
            names.push_back(n.name);
        return names;
    }

    PopupRecorder recorder;
    CommandRecordingWindow* recording = nullptr;
    std::int64_t work = 0, home = 0, alpha = 0, beta = 0, gamma = 0;
};

// Text alone must leave Paste disabled, while a file list or the program's own entry is enough by
// itself, without the other.
TEST_F(ClipMenuRowsTest, PasteIsEnabledOnlyForTheProgramsOwnDataOrFiles) {
    const fs::path file = dir / "outside.txt";
    pw_test::write_file(file, "x");
    const struct {
        const char* holding;
        std::function<void()> put;
        bool enabled;
    } cases[] = {
        {"nothing", [] {}, false},
        {"text only",
         [] {
             wxClipboardLocker locked;
             wxTheClipboard->SetData(new wxTextDataObject(wxs("some words")));
         },
         false},
        {"another program's files", [&] { put_on_clipboard(std::nullopt, {file}); }, true},
        {"the program's own data alone", [&] { put_on_clipboard(clip_record_bytes({db_text(), "copy", "notes", {alpha}}), {}); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holding);
        {
            // Each case starts from an empty clipboard, or the entry of the case before would
            // decide the result. The inner scope closes the clipboard before put() opens it again.
            wxClipboardLocker locked;
            wxTheClipboard->Clear();
        }
        c.put();
        EXPECT_EQ(paste_rows(), std::vector<MenuRow>(4, c.enabled ? PASTE_ON_ROW : PASTE_OFF_ROW));
    }
}

TEST_F(ClipMenuRowsTest, ACutThroughTheListMenuTakesEverySelectedRowAndEnablesPasteInTheNextMenus) {
    window->notelist->Select(0);
    window->notelist->Select(2);
    // The menus are built before the cut too, which shows that the later enabled rows come from
    // the cut and not from the selection.
    ASSERT_EQ(paste_rows(), std::vector<MenuRow>(4, PASTE_OFF_ROW));

    recorder.choose("Cut\tCtrl+X");
    // The default position stands for a menu asked for by keyboard, with no mouse point, so the
    // menu is for what is selected.
    request_menu(window->notelist, wxDefaultPosition);

    // Rows 0 and 2 give the ids of Alpha and Gamma; Beta, between them, must not slip in as part
    // of a range.
    EXPECT_EQ(own_bytes(), clip_record_bytes({db_text(), "cut", "notes", {alpha, gamma}}));
    EXPECT_EQ(status(), "Cut 2 note(s). Paste with Ctrl+V.");
    EXPECT_EQ(paste_rows(), std::vector<MenuRow>(4, PASTE_ON_ROW));

    // The tree's Paste row pastes into the directory its menu is for.
    window->notetree->SelectItem(window->category_items.at(home));
    recorder.choose("Paste\tCtrl+V");
    request_menu(window->notetree, wxDefaultPosition);
    EXPECT_EQ(names_in(home), (std::vector<std::string>{"Alpha", "Gamma"}));
    // Beta was never selected, so it alone stays behind when the cut is pasted.
    EXPECT_EQ(names_in(work), std::vector<std::string>{"Beta"});
}

TEST_F(ClipMenuRowsTest, TheTreesCopyRowCopiesTheDirectoryMeant) {
    recorder.choose("Copy\tCtrl+C");
    request_menu(window->notetree, wxDefaultPosition);  // Work is selected

    // A directory's record has the kind "category" and holds the directory's own id, not those of
    // its three notes.
    EXPECT_EQ(own_bytes(), clip_record_bytes({db_text(), "copy", "category", {work}}));
    EXPECT_EQ(status(), "Copied directory Work. Paste with Ctrl+V.");
}

}  // namespace
}  // namespace pw_app_test
