// Real key presses through the toolkit: each shortcut reaches its menu item's command, Ctrl+N
// that of "&New note" although no label shows the shortcut.

#include "window_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>

namespace pw_app_test {
namespace {

// Records the menu commands that reach the window, and stops them there.
class CommandRecorder : public wxEvtHandler {
public:
    CommandRecorder() {
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) { ids.push_back(event.GetId()); });
    }
    std::vector<int> ids;
};

using pw_test::wait_for;

TEST_F(WindowTest, EachShortcutFromTheKeyboardRaisesItsMenuItemsCommand) {
    open();
    pw_test::show_clear_of_others(window, 400);
    wxUIActionSimulator sim;
    // Without a window manager the keyboard follows the pointer.
    sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
    window->notetree->SetFocus();
    wait_for([&] { return wxWindow::FindFocus() == window->notetree; });

    const struct {
        int key;
        int modifiers;
        wxMenuItem* item;
    } shortcuts[] = {
        {'N', wxMOD_CONTROL, window->newnoteitem},   {'N', wxMOD_CONTROL | wxMOD_SHIFT, window->newchecklistitem},
        {'D', wxMOD_CONTROL, window->newdirectoryitem}, {'F', wxMOD_CONTROL, window->searchitem},
        {'E', wxMOD_CONTROL, window->exportnoteitem}, {'P', wxMOD_CONTROL, window->printitem},
        {'Q', wxMOD_CONTROL, window->quititem},
    };
    CommandRecorder recorder;
    window->PushEventHandler(&recorder);
    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.item->GetItemLabel().utf8_string());
        recorder.ids.clear();
        sim.Char(s.key, s.modifiers);
        wait_for([&] { return !recorder.ids.empty(); });
        EXPECT_EQ(recorder.ids, std::vector<int>{s.item->GetId()});
    }
    window->PopEventHandler();
}

}  // namespace
}  // namespace pw_app_test
