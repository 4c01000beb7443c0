// A real key press through the toolkit: Ctrl+N reaches the command of "&New note" although no
// label shows the shortcut.

#include "window_fixture.h"

#include <wx/uiaction.h>
#include <wx/utils.h>

namespace pw_app_test {
namespace {

class CommandRecorder : public wxEvtHandler {
public:
    CommandRecorder() {
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) { ids.push_back(event.GetId()); });
    }
    std::vector<int> ids;
};

using pw_test::wait_for;

TEST_F(WindowTest, CtrlNFromTheKeyboardRaisesTheNewNoteCommand) {
    open();
    window->Show();
    window->Raise();
    wxUIActionSimulator sim;
    // Without a window manager the keyboard follows the pointer.
    sim.MouseMove(window->notetree->GetScreenRect().GetPosition() + wxPoint(10, 10));
    window->notetree->SetFocus();
    wait_for([&] { return wxWindow::FindFocus() == window->notetree; });

    CommandRecorder recorder;
    window->PushEventHandler(&recorder);
    sim.Char('N', wxMOD_CONTROL);
    wait_for([&] { return !recorder.ids.empty(); });
    window->PopEventHandler();
    EXPECT_EQ(recorder.ids, std::vector<int>{window->newnoteitem->GetId()});
}

}  // namespace
}  // namespace pw_app_test
