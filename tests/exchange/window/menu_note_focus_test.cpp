// Which note Export and Print act on when no note is named: it depends on where the keyboard
// focus is, so these tests show the window and move the real focus.

#include "exchange_window_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>

#include <optional>

namespace pw_exchange_test {
namespace {

const char* const WILDCARD = "Text file (*.txt)|*.txt|Markdown (*.md)|*.md|Web page (*.html)|*.html";

// Lets the toolkit deliver what the X server has queued, until `target` has the focus or about
// five seconds have passed.
bool focus_reaches(wxWindow* target) {
    for (int i = 0; i < 500 && wxWindow::FindFocus() != target; ++i) {
        pw_test::yield_to_queued();
        wxMilliSleep(10);
    }
    return wxWindow::FindFocus() == target;
}

TEST_F(ExchangeWindowTest, TheListsNoteWhileTheListHasTheFocusElseTheOpenNoteElseTheSelectedOne) {
    const std::int64_t open_id = stored_note("Open", "a");
    const std::int64_t selected_id = stored_note("Selected", "b");
    open();
    pw_test::show_clear_of_others(window, 400);
    // Without a window manager the keyboard follows the pointer.
    wxUIActionSimulator().MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));

    const struct {
        bool list_focused;
        bool note_open;
        bool row_selected;
        std::optional<std::int64_t> meant;
    } cases[] = {
        {false, false, false, std::nullopt},    {false, false, true, selected_id},
        {false, true, false, open_id},          {false, true, true, open_id},
        {true, false, false, std::nullopt},     {true, false, true, selected_id},
        {true, true, false, open_id},           {true, true, true, selected_id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list focused " << c.list_focused << ", note open " << c.note_open
                                        << ", row selected " << c.row_selected);
        window->clear_note_editor(false);
        for (long row = 0; row < window->notelist->GetItemCount(); ++row)
            window->notelist->Select(row, false);
        if (c.note_open)
            window->open_note(open_id, false);
        if (c.row_selected)
            select_row(selected_id);
        wxWindow* focus = c.list_focused ? static_cast<wxWindow*>(window->notelist) : window->notetree;
        focus->SetFocus();
        ASSERT_TRUE(focus_reaches(focus));

        EXPECT_EQ(window->menu_note_id(), c.meant);
        window->SetStatusText(wxs("before"));
        if (!c.meant) {
            // No dialog: the harness fails the test on any.
            window->export_note();
            EXPECT_EQ(status(), "Select a note first.");
            window->SetStatusText(wxs("before"));
            window->print_note();
            EXPECT_EQ(status(), "Select a note first.");
            continue;
        }
        const std::string name = *c.meant == open_id ? "Open" : "Selected";
        wxTEST_DIALOG(window->export_note(),
                      pw_test::ExpectFileDialog(wxID_CANCEL)
                          .Shaped({wxs("Export " + name), wxs(name + ".txt"), wxs(WILDCARD),
                                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT, 0}));
        EXPECT_EQ(status(), "before");
    }
}

}  // namespace
}  // namespace pw_exchange_test
