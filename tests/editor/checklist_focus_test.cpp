// The checklist with the keyboard focus as the user has it: a list built item by item with Enter,
// renamed through the control's own label editor with real keys, and where the focus goes when
// the field is blank or the last item goes.

#include "checklist_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>

namespace pw_editor_test {
namespace {

using pw_test::wait_for;

class ChecklistFocusTest : public ChecklistTest {
protected:
    void open_shown(const std::string& content) {
        open_checklist(content);
        show_clear_of_others();
        // Without a window manager the keyboard follows the pointer.
        sim.MouseMove(window->checklist->GetScreenRect().GetPosition() + wxPoint(10, 10));
        window->focus_editor();
    }

    static bool has_focus(wxWindow* target) {
        return wait_for([&] { return wxWindow::FindFocus() == target; });
    }

    // Renames the selected row in the control's own label editor: F2, the keys of `typed`, Enter.
    // Test programs running beside this one may take the display's keyboard for a moment, which
    // ends the editing (the editor goes when it loses the focus), so the whole rename is tried
    // again until the editor holds the typing, at most three times.
    void rename_by_typing(const std::string& typed) {
        bool arrived = false;
        for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
            // Moving the pointer lets the toolkit run, so it comes before the editor is taken.
            sim.MouseMove(window->checklist->GetScreenRect().GetPosition() + wxPoint(10, 10));
            if (!window->checklist->GetEditControl()) {
                EXPECT_FALSE(press_list(WXK_F2));
            }
            wxTextCtrl* editor = window->checklist->GetEditControl();
            ASSERT_NE(editor, nullptr);
            const auto editing = [&] { return window->checklist->GetEditControl() == editor; };
            editor->SetFocus();
            if (!wait_for([&] { return !editing() || wxWindow::FindFocus() == editor; }) || !editing())
                continue;
            editor->SelectAll();
            sim.Text(typed.c_str());
            arrived = wait_for([&] { return !editing() || editor->GetValue().utf8_string() == typed; }, 20) &&
                      editing();
        }
        ASSERT_TRUE(arrived) << "the typing never reached the label editor";
        sim.Char(WXK_RETURN);
        ASSERT_TRUE(wait_for([&] { return window->checklist->GetEditControl() == nullptr; }));
        pw_test::pump_pending();
    }

    wxUIActionSimulator sim;
};

TEST_F(ChecklistFocusTest, AListBuiltItemByItem) {
    open_shown("");
    ASSERT_TRUE(has_focus(window->newitemfield));

    add("buy milk");
    EXPECT_EQ(items(), (Items{{false, "buy milk"}}));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(stored(), "- [ ] buy milk");

    add(" bread ");
    EXPECT_EQ(items(), (Items{{false, "buy milk"}, {false, "bread"}}));
    EXPECT_EQ(selected(), 0) << "the selection stays where it was";
    EXPECT_EQ(field_text(), "");
    EXPECT_TRUE(has_focus(window->newitemfield)) << "the next item can be typed at once";
    EXPECT_EQ(stored(), "- [ ] buy milk\n- [ ] bread");
    EXPECT_EQ(beeps, (Beeps{ADDED_BEEP, ADDED_BEEP}));

    beeps.clear();
    window->checklist->CheckItem(1, true);
    EXPECT_EQ(stored(), "- [ ] buy milk\n- [x] bread");
    window->checklist->CheckItem(1, false);
    EXPECT_EQ(stored(), "- [ ] buy milk\n- [ ] bread");
    window->checklist->CheckItem(1, true);
    EXPECT_EQ(beeps, (Beeps{CHECKED_BEEP, UNCHECKED_BEEP, CHECKED_BEEP}));

    select(1);
    window->checklist->SetFocus();
    press_list(WXK_UP, wxMOD_CONTROL);
    EXPECT_EQ(stored(), "- [x] bread\n- [ ] buy milk");
    EXPECT_EQ(selected(), 0);

    rename_by_typing(" x ");
    EXPECT_EQ(window->checklist->GetItemText(0).utf8_string(), " x ") << "kept as typed";
    EXPECT_EQ(stored(), "- [x]  x \n- [ ] buy milk");

    wxTEST_DIALOG(window->remove_checked_items(),
                  question(wxID_YES, "Remove 1 checked item(s)?", "Remove checked items"));
    EXPECT_EQ(items(), (Items{{false, "buy milk"}}));
    EXPECT_EQ(stored(), "- [ ] buy milk");

    window->checklist->CheckItem(0, true);
    window->uncheck_all_items();
    EXPECT_EQ(stored(), "- [ ] buy milk");
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(beeps, (Beeps{CHECKED_BEEP, UNCHECKED_BEEP, CHECKED_BEEP, CHECKED_BEEP}));
}

TEST_F(ChecklistFocusTest, SpaceChecksAndUnchecksTheSelectedRowAsAClickDoes) {
    open_shown("- [ ] milk\n- [ ] bread");
    ASSERT_TRUE(has_focus(window->checklist));
    select(1);

    sim.Char(WXK_SPACE);
    EXPECT_TRUE(wait_for([&] { return stored() == "- [ ] milk\n- [x] bread"; })) << stored();
    sim.Char(WXK_SPACE);
    EXPECT_TRUE(wait_for([&] { return stored() == "- [ ] milk\n- [ ] bread"; })) << stored();

    EXPECT_EQ(beeps, (Beeps{CHECKED_BEEP, UNCHECKED_BEEP}));
    EXPECT_EQ(selected(), 1);
}

TEST_F(ChecklistFocusTest, ABlankLabelIsRefusedInTheLabelEditor) {
    open_shown("- [ ] bread");
    ASSERT_TRUE(has_focus(window->checklist));
    select(0);
    rename_by_typing("   ");
    EXPECT_EQ(window->checklist->GetItemText(0).utf8_string(), "bread");
    EXPECT_EQ(stored(), "- [ ] bread");
    EXPECT_TRUE(announced.empty());
}

TEST_F(ChecklistFocusTest, EnterOnABlankFieldLeadsToTheItems) {
    open_shown("- [ ] bread");
    window->newitemfield->SetFocus();
    ASSERT_TRUE(has_focus(window->newitemfield));
    add("  ");
    EXPECT_TRUE(has_focus(window->checklist));
    EXPECT_EQ(field_text(), "  ");
}

TEST_F(ChecklistFocusTest, DeletingTheOnlyItemLeavesTheFocusInTheField) {
    open_shown("- [x] bread");
    ASSERT_TRUE(has_focus(window->checklist));
    wxTEST_DIALOG(press_list(WXK_DELETE), question(wxID_YES, "Delete \"bread\"?", "Delete item"));
    EXPECT_EQ(window->checklist->GetItemCount(), 0);
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(has_focus(window->newitemfield));
}

TEST_F(ChecklistFocusTest, AddItemFromTheMenuGoesToTheField) {
    open_shown("- [ ] bread");
    ASSERT_TRUE(has_focus(window->checklist));
    while_shown = [&](wxMenu& menu) { choose_menu_row(menu, "Add item"); };
    request_menu();
    pw_test::pump_pending();
    EXPECT_TRUE(has_focus(window->newitemfield));
}

}  // namespace
}  // namespace pw_editor_test
