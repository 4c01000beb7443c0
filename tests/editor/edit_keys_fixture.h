#pragma once

// The editor with its keys sent as events, its pop-up menus recorded instead of shown (a shown
// menu waits for the user), and an answer to the password generator's dialog.

#include "editor_fixture.h"

#include "editor/password_dialog.h"
#include "support/menu_rows.h"

#include <wx/menu.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pw_editor_test {

using pagewell::editor::PasswordGeneratorDialog;

// Answers the password generator's dialog with `id` after `choose` has set its controls.
class AnswerPasswordDialog : public wxExpectModalBase<PasswordGeneratorDialog, AnswerPasswordDialog> {
public:
    explicit AnswerPasswordDialog(int id, std::function<void(PasswordGeneratorDialog&)> choose = {})
        : id_(id), choose_(std::move(choose)) {}

protected:
    int OnInvoked(PasswordGeneratorDialog* dlg) const override {
        if (choose_)
            choose_(*dlg);
        return id_;
    }
    wxString GetDefaultDescription() const override { return wxString::FromUTF8("password generator dialog"); }

private:
    int id_;
    std::function<void(PasswordGeneratorDialog&)> choose_;
};

// wxMSW's rich edit control closes its text with a paragraph mark, which selecting all takes too:
// the selection then ends one past the last position.
#ifdef __WXMSW__
constexpr long CLOSING_MARK = 1;
#else
constexpr long CLOSING_MARK = 0;
#endif

using pw_test::choose_menu_row;
using pw_test::menu_row_id;
using pw_test::MenuRow;
using pw_test::menu_rows;

class EditKeysTest : public EditorTest {
protected:
    // A window with the text note "Plan" open and the pop-up menus recorded.
    std::int64_t open_plan(const std::string& content = "first line\nsecond line") {
        const std::int64_t plan = stored_note("Plan", content);
        open();
        window->show_popup = [this](wxWindow& control, wxMenu& menu, const wxPoint& point) {
            popups.push_back({&control, menu_rows(menu), point});
        };
        window->open_note(plan, false);
        announced.clear();
        sounds.clear();
        return plan;
    }

    void show_clear_of_others() { pw_test::show_clear_of_others(window, 272); }

    // Sends a key press to the editor; true when it was passed on to the control.
    bool press(int key_code, int modifiers = wxMOD_NONE) { return press_in(window->notefield, key_code, modifiers); }

    // Sends a key press to `control`; true when it was passed on to the control.
    static bool press_in(wxWindow* control, int key_code, int modifiers = wxMOD_NONE) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = key_code;
        key.SetControlDown(modifiers & wxMOD_CONTROL);
        key.SetShiftDown(modifiers & wxMOD_SHIFT);
        key.SetAltDown(modifiers & wxMOD_ALT);
        key.SetEventObject(control);
        key.SetId(control->GetId());
        control->ProcessWindowEvent(key);
        return key.GetSkipped();
    }

    struct Popup {
        wxWindow* control;
        std::vector<MenuRow> rows;
        wxPoint point;
    };
    std::vector<Popup> popups;
};

}  // namespace pw_editor_test
