// The main window as it stands after construction: its state, menus, panes, the
// loaded tree and list, the sounds of the event bus, and tree activation.

#include "window_fixture.h"

#include "service/client.h"
#include "store/events.h"
#include "updates/updater.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>
#include <tuple>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;
using pagewell::app::TreeItemData;

// The cast is unchecked, so this holds only for a tree whose item data are TreeItemData objects.
// An item without data gives null, which callers have to test before they read an id from it.
const TreeItemData* data_of(wxTreeCtrl* tree, const wxTreeItemId& item) {
    return static_cast<const TreeItemData*>(tree->GetItemData(item));
}

// Collects the direct children only, in the order the tree shows them; grandchildren are left out.
// The cookie carries the position of the walk between the two calls, and an item that is not Ok
// ends it, at once for a childless parent.
std::vector<std::string> child_texts(wxTreeCtrl* tree, const wxTreeItemId& parent) {
    std::vector<std::string> texts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
        texts.push_back(tree->GetItemText(c).utf8_string());
    return texts;
}

// The rows are stored before open(), so it is the window's own first load that has to find them.
// Nothing is clicked or selected in this test: every value is what construction leaves behind.
TEST_F(WindowTest, OpensAsADevelopmentWindowListingTheRoot) {
    prepare_db();
    // Added in the reverse of the expected order, so a list that kept the order of insertion would
    // fail below. The note in "Work" must stay out of the root's list.
    const std::int64_t b = add_note("b note", 1);
    const std::int64_t a = add_note("A list", 1, "checklist");
    add_note("elsewhere", add_category("Work", 1));
    open();

    EXPECT_EQ(window->GetTitle().utf8_string(), "Pagewell [dev]");
    EXPECT_EQ(window->title_base, "Pagewell [dev]");
    EXPECT_EQ(window->GetSize(), wxSize(720, 480));
    EXPECT_EQ(window->app_dir, dir.path());
    EXPECT_EQ(window->sounds_dir, dir / "sounds");
    EXPECT_FALSE(window->note);
    EXPECT_EQ(window->notelistpos, -1);
    EXPECT_TRUE(fs::exists(db_path()));
    ASSERT_TRUE(window->updater);
    EXPECT_EQ(window->updater->version(), "0.0.0");
    const auto& client = *window->updater->apiClient();
    // The expected keys are read from the same settings the program uses, so the test states which
    // entry is chosen, the one for "testing", and not its value.
    const auto& run = pagewell::app::settings();
    EXPECT_EQ(client.environment(), "testing");
    EXPECT_EQ(client.api_key(), run.API_KEYS.at("testing"));
    EXPECT_EQ(client.product_key(), run.PRODUCT_KEY);
    EXPECT_EQ(client.product_name(), "pagewell");
    EXPECT_EQ(window->update_progress, nullptr);
    EXPECT_TRUE(window->draft_timer.IsRunning());
    EXPECT_EQ(window->draft_timer.GetInterval(), 5000);

    EXPECT_TRUE(window->notetree->IsShown());
    EXPECT_TRUE(window->notelist->IsShown());
    // The element type is spelled out because the controls are of different classes, from which
    // the compiler could not deduce one list type.
    for (wxWindow* hidden : std::initializer_list<wxWindow*>{window->notefieldlabel, window->notefield,
                                                             window->newitemlabel, window->newitemfield,
                                                             window->checklistlabel, window->checklist})
        EXPECT_FALSE(hidden->IsShown()) << hidden->GetClassInfo()->GetClassName();
    // The checklist pane's sizer is no window and so cannot be in the loop above; its parent sizer
    // is asked about it instead.
    EXPECT_FALSE(window->mainsizer->IsShown(window->checklistsizer));

    EXPECT_EQ(window->GetStatusBar()->GetFieldsCount(), 1);
    EXPECT_EQ(status(), "Folder: Pagewell");

    const wxTreeItemId root = window->notetree->GetRootItem();
    EXPECT_EQ(window->notetree->GetItemText(root).utf8_string(), "Pagewell");
    // An assertion that ends the test, since the next two lines read through this pointer.
    ASSERT_NE(data_of(window->notetree, root), nullptr);
    EXPECT_EQ(data_of(window->notetree, root)->id, 1);
    EXPECT_EQ(data_of(window->notetree, root)->parent_id, std::nullopt);
    EXPECT_EQ(window->notetree->GetSelection(), root);
    EXPECT_TRUE(window->notetree->IsExpanded(root));
    EXPECT_EQ(window->current_tree_item(), root);

    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"A list, checklist", "b note"}));
    // A row carries its note's id as item data, which is how a row leads back to a note whatever
    // its text says. The toolkit returns an unsigned integer, hence the cast to the type of the
    // id.
    EXPECT_EQ(static_cast<std::int64_t>(window->notelist->GetItemData(0)), a);
    EXPECT_EQ(static_cast<std::int64_t>(window->notelist->GetItemData(1)), b);
    EXPECT_EQ(window->notelist->GetSelectedItemCount(), 0);
}

// Checks two orders that differ on purpose: the children of the panel stand in the order Tab
// visits them, tree first, while the sizer places the tree last. Creating a control earlier or
// later changes the first order even when the screen looks the same.
TEST_F(WindowTest, ControlsComeInKeyboardOrderWithTheirStylesAndLayout) {
    open();
    Application& w = *window;
    ASSERT_EQ(w.panel->GetParent(), window);
    const std::vector<wxWindow*> order = {w.notetree,  w.notelist,     w.notefieldlabel, w.notefield,
                                          w.newitemlabel, w.newitemfield, w.checklistlabel, w.checklist};
    const wxWindowList& children = w.panel->GetChildren();
    // The whole list is compared, so an extra child of the panel fails here just as a misplaced
    // one does.
    EXPECT_EQ(std::vector<wxWindow*>(children.begin(), children.end()), order);

    EXPECT_EQ(w.notefield->GetName().utf8_string(), "Note Content");
    EXPECT_TRUE(w.notefield->IsMultiLine());
    EXPECT_TRUE(w.notefield->HasFlag(wxHSCROLL));
    EXPECT_TRUE(w.newitemfield->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(w.newitemfield->IsMultiLine());
    EXPECT_EQ(w.newitemlabel->GetLabel().utf8_string(), "New item:");
    EXPECT_EQ(w.checklistlabel->GetLabel().utf8_string(), "Items:");
    EXPECT_EQ(w.notefieldlabel->GetLabel().utf8_string(), "");

    EXPECT_TRUE(w.notelist->HasFlag(wxLC_REPORT | wxLC_NO_HEADER));
    EXPECT_FALSE(w.notelist->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_TRUE(w.checklist->HasFlag(wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS));
    EXPECT_TRUE(w.checklist->HasCheckBoxes());
    wxListItem column;
    // The mask names the fields wanted from GetColumn; here that is the heading's text alone.
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(w.notelist->GetColumn(0, column));
    EXPECT_EQ(column.GetText().utf8_string(), "Name");
    ASSERT_TRUE(w.checklist->GetColumn(0, column));
    EXPECT_EQ(column.GetText().utf8_string(), "Item");

    // Screen order from the left; only the checklist pane stretches to the full height.
    struct Slot {
        wxObject* what;
        int proportion, flags, border;
    };
    // A slot's position in the list is its position in the sizer. The third one is the nested
    // checklist sizer, whose own four slots follow in the second table.
    const std::vector<Slot> main_slots = {{w.notefieldlabel, 1, wxTOP, 10},
                                          {w.notefield, 1, wxLEFT, 5},
                                          {w.checklistsizer, 1, wxLEFT | wxEXPAND, 5},
                                          {w.notelist, 1, wxRIGHT, 5},
                                          {w.notetree, 1, wxRIGHT, 5}};
    const std::vector<Slot> checklist_slots = {{w.newitemlabel, 0, wxEXPAND | wxTOP, 5},
                                               {w.newitemfield, 0, wxEXPAND | wxTOP, 5},
                                               {w.checklistlabel, 0, wxEXPAND | wxTOP, 5},
                                               {w.checklist, 1, wxEXPAND | wxTOP, 5}};
    // Both sizers are cast to the base class so that the two pairs have one type, which the braced
    // list needs.
    for (auto [sizer, slots] : {std::pair{static_cast<wxSizer*>(w.mainsizer), main_slots},
                                std::pair{static_cast<wxSizer*>(w.checklistsizer), checklist_slots}}) {
        // Must hold before the loop, which uses one index for both the sizer's items and the
        // table.
        ASSERT_EQ(sizer->GetItemCount(), slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            SCOPED_TRACE(i);
            wxSizerItem* item = sizer->GetItem(i);
            // A sizer item holds either a window or a nested sizer, so the right getter has to be
            // picked. The cast gives both branches the common type wxObject*, in which the table
            // keeps its pointers.
            wxObject* what = item->IsSizer() ? static_cast<wxObject*>(item->GetSizer()) : item->GetWindow();
            EXPECT_EQ(what, slots[i].what);
            EXPECT_EQ(item->GetProportion(), slots[i].proportion);
            // Only the border sides and wxEXPAND are compared; any other flag on the item is
            // masked out and does not fail the test.
            EXPECT_EQ(item->GetFlag() & (wxALL | wxEXPAND), slots[i].flags);
            EXPECT_EQ(item->GetBorder(), slots[i].border);
        }
    }
    EXPECT_EQ(w.mainsizer->GetOrientation(), wxHORIZONTAL);
    EXPECT_EQ(w.checklistsizer->GetOrientation(), wxVERTICAL);
    EXPECT_EQ(w.panel->GetSizer(), w.mainsizer);
}

// One expected menu entry. In a separator's row the label alone is looked at, so its help and id
// are fillers.
struct MenuRow {
    const char* label;  // nullptr for a separator
    const char* help;
    int id;             // wxID_ANY: a fresh identifier
};

// The tables follow the menus row by row, so adding, moving or removing an item means changing the
// table at the same place. GetItemLabel() keeps the "&" of the access key and the shortcut after
// the tab, and the tables therefore spell out both.
TEST_F(WindowTest, MenusHaveTheirLabelsHelpStringsAndIdentifiers) {
    open();
    const std::vector<MenuRow> file = {
        {"&New note", "Creates a new note", wxID_ANY},
        {"New &checklist\tCtrl+Shift+N", "Creates a new checklist", wxID_ANY},
        {"New note &directory", "Creates a new directory able to hold new notes", wxID_ANY},
        {nullptr, nullptr, 0},
        {"&Import notes...", "Imports a folder or zip of .txt and .md files into the selected directory", wxID_ANY},
        {"Export &all notes...", "Saves every note as a plain text file in a folder or zip", wxID_ANY},
        {"&Export note...\tCtrl+E", "Saves the open or selected note as a text, Markdown or web page file", wxID_ANY},
        {"&Print note...\tCtrl+P", "Prints the open or selected note", wxID_PRINT},
        {nullptr, nullptr, 0},
        {"&Quit", "Quits the application", wxID_ANY},
    };
    const std::vector<MenuRow> actions = {
        {"&Search notes...\tCtrl+F", "Search note titles and saved content", wxID_FIND},
        {nullptr, nullptr, 0},
        {"&Cleanup database", "Cleans up the database and frees up disk space", wxID_ANY},
        {"&Restore backup...", "Replaces all notes with an automatic backup", wxID_ANY},
        {"Check for &updates", "Checks for a newer version of Pagewell", wxID_ANY},
    };
    wxMenuBar* bar = window->GetMenuBar();
    ASSERT_EQ(bar, window->menubar);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1).utf8_string(), "&Actions");
    EXPECT_EQ(bar->GetMenu(0), window->filemenu);
    EXPECT_EQ(bar->GetMenu(1), window->actionsmenu);

    std::set<int> ids;
    for (auto [menu, table] : {std::pair{window->filemenu, file}, std::pair{window->actionsmenu, actions}}) {
        const wxMenuItemList& items = menu->GetMenuItems();
        // Equal sizes keep table[i++] in range for the loop below.
        ASSERT_EQ(items.size(), table.size());
        std::size_t i = 0;
        for (wxMenuItem* item : items) {
            const MenuRow& row = table[i++];
            SCOPED_TRACE(row.label ? row.label : "separator");
            if (!row.label) {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(item->GetItemLabel().utf8_string(), row.label);
            EXPECT_EQ(item->GetHelp().utf8_string(), row.help);
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            EXPECT_TRUE(item->IsEnabled());
            // An item created with wxID_ANY is given a generated identifier, so its value cannot
            // be written down; only the range such identifiers come from is checked. The other
            // rows expect their exact stock identifier.
            if (row.id == wxID_ANY)
                EXPECT_TRUE(item->GetId() >= wxID_AUTO_LOWEST && item->GetId() <= wxID_AUTO_HIGHEST) << item->GetId();
            else
                EXPECT_EQ(item->GetId(), row.id);
            ids.insert(item->GetId());
        }
    }
    // Eight commands under File and four under Actions make 12; separators leave the loop before
    // the insert. Two items sharing an identifier would collapse into one entry of the set and
    // give 11.
    EXPECT_EQ(ids.size(), 12u) << "every item has an identifier of its own";
    const std::vector<wxMenuItem*> members = {window->newnoteitem,    window->newchecklistitem, window->newdirectoryitem,
                                              window->importitem,     window->exportallitem,    window->exportnoteitem,
                                              window->printitem,      window->quititem,         window->searchitem,
                                              window->dbcleanup,      window->restoreitem,      window->updateitem};
    // Ties the window's item pointers to the menus just walked: each must carry an identifier that
    // was collected there.
    for (wxMenuItem* item : members)
        EXPECT_TRUE(ids.count(item->GetId()));
}

// ProcessWindowEvent runs the handler before it returns, so the checks right after it see the
// window closed but not yet deleted. Timer and database must already be stopped and closed at that
// point, not only in the destructor.
TEST_F(WindowTest, QuitClosesTheWindowAndTheDatabase) {
    open();
    wxCommandEvent quit(wxEVT_MENU, window->quititem->GetId());
    window->ProcessWindowEvent(quit);
    EXPECT_TRUE(wxPendingDelete.Member(window)) << "destroyed once the event loop is idle";
    EXPECT_FALSE(window->draft_timer.IsRunning());
    EXPECT_TRUE(store::database().is_closed());
    // The idle pass deletes the windows waiting in wxPendingDelete. From here on the pointer
    // dangles, which is why it is cleared at once.
    wxTheApp->ProcessIdle();
    window = nullptr;
    EXPECT_TRUE(store::database().is_closed()) << "tearing the controls down reads nothing more";
}

TEST_F(WindowTest, SavedOpenedAndClosedNotesPlayTheirSounds) {
    open();
    store::Note text_note;
    text_note.name = "Plan";
    // A copy made before the kind is changed, so the two notes differ in nothing but their kind.
    store::Note checklist = text_note;
    checklist.kind = store::CHECKLIST;

    store::hooks().emit(store::events::NOTE_SAVED, {{"note", text_note}});
    store::hooks().emit(store::events::NOTE_SAVED, {{"note", checklist}});
    store::hooks().emit(store::events::NOTE_OPENED, {{"note", checklist}});
    store::hooks().emit(store::events::NOTE_CLOSED, {{"note", text_note}});
    // Four events but three sounds: of the two saves, alike except for the note's kind, one plays
    // nothing. The comparison also fixes the order in which the sounds were asked for.
    EXPECT_EQ(sounds, (std::vector<fs::path>{dir / "sounds" / "savenote.wav", dir / "sounds" / "opennote.wav",
                                             dir / "sounds" / "closenote.wav"}));

    // A missing file is skipped without a word.
    sounds.clear();
    // First one file is missing, then the whole directory, and play_sound has to stay quiet in
    // both cases.
    fs::remove(dir / "sounds" / "savenote.wav");
    store::hooks().emit(store::events::NOTE_SAVED, {{"note", text_note}});
    EXPECT_TRUE(sounds.empty());
    fs::remove_all(dir / "sounds");
    window->play_sound("opennote.wav");
    EXPECT_TRUE(sounds.empty());
}

// Handlers on the bus would outlive the window if they were not taken off, and the next event
// would then call into a deleted object.
TEST_F(WindowTest, DestroyedWindowLeavesNoHandlerOnTheEventBus) {
    const auto count = [] {
        return std::make_tuple(store::hooks().handler_count(store::events::NOTE_SAVED),
                               store::hooks().handler_count(store::events::NOTE_OPENED),
                               store::hooks().handler_count(store::events::NOTE_CLOSED));
    };
    // The bus is shared, so the counts are measured before the window opens and compared as
    // differences; the test does not assume that they start at zero.
    const auto before = count();
    open();
    EXPECT_EQ(count(), std::make_tuple(std::get<0>(before) + 1, std::get<1>(before) + 1, std::get<2>(before) + 1));
    window->Destroy();
    wxTheApp->ProcessIdle();
    window = nullptr;
    EXPECT_EQ(count(), before);
    // Emitted with no note at all: with the window gone nobody should be listening, so no sound
    // may follow.
    store::hooks().emit(store::events::NOTE_OPENED, {});
    EXPECT_TRUE(sounds.empty());
}

// The event is built and sent by hand, so the tree's selection does not move as it could with a
// real double click; any change seen below would come from the handler.
TEST_F(WindowTest, ActivatingATreeItemBeepsAndStopsThere) {
    prepare_db();
    add_category("Work", 1);
    open();
    wxTreeCtrl* tree = window->notetree;
    // The root has the id 1, so the first category added to a new database gets 2. at() throws
    // should that id not be in the map.
    const wxTreeItemId work = window->category_items.at(2);
    wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree, work);
    // Marked as skipped beforehand so that the check below means something: an event that no
    // handler touched would stay skipped, and only one that a handler consumed comes back
    // unskipped.
    activated.Skip();
    tree->GetEventHandler()->ProcessEvent(activated);
    EXPECT_FALSE(activated.GetSkipped());
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{2000, 30}}));
    EXPECT_EQ(tree->GetSelection(), tree->GetRootItem()) << "activation selects nothing";
    EXPECT_EQ(status(), "Folder: Pagewell");
}

// The three top directories are added as gamma, Alpha, beta, so the expected order cannot come
// from the order of insertion.
TEST_F(WindowTest, TreeLoadsReachableDirectoriesInNameOrder) {
    prepare_db();
    const std::int64_t gamma = add_category("gamma", 1);
    const std::int64_t alpha = add_category("Alpha", 1);
    const std::int64_t beta = add_category("beta", 1);
    const std::int64_t plans = add_category("Plans", beta);
    // Its parent id, 99, belongs to no directory here. Neither it nor the directory below it can
    // be reached from the root, so both must be missing from category_items, which ends up with
    // five ids.
    const std::int64_t orphan = add_category("Orphan", 99);
    add_category("Below orphan", orphan);
    open();
    wxTreeCtrl* tree = window->notetree;
    const wxTreeItemId root = tree->GetRootItem();

    EXPECT_EQ(child_texts(tree, root), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // Gathered into a set so that the comparison does not depend on the order in which the map is
    // walked.
    std::set<std::int64_t> held;
    for (const auto& [id, item] : window->category_items)
        held.insert(id);
    EXPECT_EQ(held, (std::set<std::int64_t>{1, alpha, beta, gamma, plans}));
    EXPECT_EQ(window->category_items.at(1), root);

    const wxTreeItemId beta_item = window->category_items.at(beta);
    const wxTreeItemId plans_item = window->category_items.at(plans);
    EXPECT_EQ(tree->GetItemParent(plans_item), beta_item);
    EXPECT_EQ(data_of(tree, plans_item)->id, plans);
    EXPECT_EQ(data_of(tree, plans_item)->parent_id, beta);
    EXPECT_FALSE(tree->IsExpanded(beta_item)) << "only the root opens";

    EXPECT_EQ(window->tree_item_path(plans_item), "Pagewell / beta / Plans");
    EXPECT_EQ(window->tree_item_path(root), "Pagewell");
    // An invalid item gives the root's name, so a caller without an item still gets a usable path.
    EXPECT_EQ(window->tree_item_path(wxTreeItemId()), "Pagewell");

    // The control's own sort keeps a fresh load's order: letter case of A-Z does not count.
    tree->SetItemText(window->category_items.at(gamma), pagewell::app::wxs("aardvark"));
    // The new name tells the two orders apart: by character codes "Alpha" would lead, since "A" is
    // 65 and "a" is 97, but with case ignored "aardvark" comes first.
    tree->SortChildren(root);
    EXPECT_EQ(child_texts(tree, root), (std::vector<std::string>{"aardvark", "Alpha", "beta"}));
}

// SelectItem raises the tree's selection event before it returns, so list and status can be read
// on the next line. The test goes through a full directory, an empty one, a direct load with a row
// to select, and a selection made while a note is open.
TEST_F(WindowTest, SelectingADirectoryListsItsNotes) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t ideas = add_category("Ideas", work);
    add_note("zeta", work);
    const std::int64_t plan = add_note("Plan", work);
    add_note("in root", 1);
    open();
    wxTreeCtrl* tree = window->notetree;

    tree->SelectItem(window->category_items.at(work));
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"Plan", "zeta"}));
    EXPECT_EQ(status(), "Folder: Pagewell / Work");

    tree->Expand(window->category_items.at(work));
    tree->SelectItem(window->category_items.at(ideas));
    EXPECT_TRUE(rows(window->notelist).empty());
    EXPECT_EQ(status(), "Folder: Pagewell / Work / Ideas");

    // A row to select is selected and its index returned; nothing else is selected.
    EXPECT_EQ(window->load_notes_for_category(work, plan), 0);
    EXPECT_EQ(window->notelist->GetSelectedItemCount(), 1);
    EXPECT_TRUE(window->notelist->IsSelected(0));
    // No note here has this id: the list is still loaded, but the result is -1 and the row
    // selected by the call before is no longer selected.
    EXPECT_EQ(window->load_notes_for_category(work, 12345), -1);
    EXPECT_EQ(window->notelist->GetSelectedItemCount(), 0);

    // With a note open the status keeps what the editor shows.
    window->note = store::Note{};
    window->SetStatusText(pagewell::app::wxs("Saved"));
    tree->SelectItem(tree->GetRootItem());
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"in root"}));
    EXPECT_EQ(status(), "Saved");
    window->note.reset();

    // With nothing selected, commands act on the root.
    tree->Unselect();
    EXPECT_EQ(window->current_tree_item(), tree->GetRootItem());
}

// wxTEST_DIALOG answers the modal box in the user's place; without it ShowModal would wait for a
// click. The expectation checks both text and title, first with the default title and then with
// one passed by the caller.
TEST_F(WindowTest, ShowErrorTitlesItsBoxError) {
    open();
    wxTEST_DIALOG(window->show_error("Could not rename note: disk full"),
                  pw_test::ExpectMessage(wxID_OK, wxString::FromUTF8("Could not rename note: disk full"),
                                         wxString::FromUTF8("Error")));
    wxTEST_DIALOG(window->show_error("No length", "Password Generator"),
                  pw_test::ExpectMessage(wxID_OK, wxString::FromUTF8("No length"),
                                         wxString::FromUTF8("Password Generator")));
}

}  // namespace
}  // namespace pw_app_test
