// The editor's pop-up menu: its rows and their states, what they do, and where it opens.

#include "edit_keys_fixture.h"

namespace pw_editor_test {
namespace {

TEST_F(EditKeysTest, TheMenuOffersTheEditingCommandsAndThePasswordGenerator) {
    open_plan();
    const std::unique_ptr<wxMenu> menu = window->make_edit_context_menu();
    EXPECT_EQ(menu_rows(*menu), (std::vector<MenuRow>{
                                    {"Undo", false},
                                    {"Redo", false},
                                    {"-", true},
                                    {"Cut", true},
                                    {"Copy", true},
                                    {"Paste", true},
                                    {"-", true},
                                    {"Select All", true},
                                    {"-", true},
                                    {"Generate Password...", true},
                                }))
        << "nothing to undo or redo in a note just opened";
    // The menu is shown over the text control, which would grey rows of the standard editing
    // identifiers by its own rules (Cut and Copy without a selection): none of the rows has one.
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (!item->IsSeparator()) {
            EXPECT_TRUE(item->GetId() < wxID_LOWEST || item->GetId() > wxID_HIGHEST)
                << item->GetItemLabel().utf8_string() << " has a standard identifier";
        }
    }

    // Undo and Redo follow the control, on toolkits whose control keeps a history.
    type(" and more");
    const std::unique_ptr<wxMenu> later = window->make_edit_context_menu();
    EXPECT_EQ(later->IsEnabled(menu_row_id(*later, "Undo")), window->notefield->CanUndo());
    EXPECT_EQ(later->IsEnabled(menu_row_id(*later, "Redo")), window->notefield->CanRedo());
}

TEST_F(EditKeysTest, ARightClickOpensTheMenuAtThePointer) {
    open_plan();
    wxContextMenuEvent click(wxEVT_CONTEXT_MENU, window->notefield->GetId(),
                             window->notefield->ClientToScreen(wxPoint(15, 25)));
    click.SetEventObject(window->notefield);
    window->notefield->ProcessWindowEvent(click);
    EXPECT_FALSE(click.GetSkipped()) << "the control's own menu is never shown";
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].control, window->notefield);
    EXPECT_EQ(popups[0].point, wxPoint(15, 25));
    EXPECT_EQ(popups[0].rows.size(), 10u);
}

TEST_F(EditKeysTest, ARequestWithoutAPositionOpensTheMenuBelowTheCaretLine) {
    open_plan("one\ntwo\nthree");
    // Only a shown control lays out its lines.
    show_clear_of_others();
    const int below = window->notefield->GetFont().GetPointSize() * 2;
    ASSERT_GT(below, 0);

    auto keyboard_request = [this](long caret) {
        window->notefield->SetInsertionPoint(caret);
        popups.clear();
        wxContextMenuEvent request(wxEVT_CONTEXT_MENU, window->notefield->GetId(), wxDefaultPosition);
        request.SetEventObject(window->notefield);
        window->notefield->ProcessWindowEvent(request);
        EXPECT_EQ(popups.size(), 1u);
        return popups.empty() ? wxDefaultPosition : popups[0].point;
    };
    const wxPoint first_line = keyboard_request(0);
    // Where the first line's caret stood for that request: a control too low for three lines
    // scrolls the first one away when the caret moves to the third.
    const wxPoint caret = window->notefield->PositionToCoords(0);
    const wxPoint third_line = keyboard_request(8);
    if (caret == wxDefaultPosition) {
        EXPECT_EQ(first_line, wxPoint(0, below)) << "a caret the control cannot place counts as its corner";
    } else {
        EXPECT_EQ(first_line, caret + wxPoint(0, below));
        EXPECT_GT(third_line.y, first_line.y);
    }
}

}  // namespace
}  // namespace pw_editor_test
