#pragma once

// The main window with a checklist open, keys and Enter sent to the checklist's controls as
// events, its pop-up menus recorded instead of shown, and an answer to the checklist's questions
// that also checks how they are asked.

#include "edit_keys_fixture.h"

#include <wx/listctrl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pw_editor_test {

using Items = std::vector<store::ChecklistItem>;

// Answers a checklist question (a warning with Yes and No, Yes the default) with `id` after
// checking its text and caption.
class ExpectChecklistQuestion : public wxExpectModalBase<wxMessageDialog, ExpectChecklistQuestion> {
public:
    ExpectChecklistQuestion(int id, std::string message, std::string caption)
        : id_(id), message_(std::move(message)), caption_(std::move(caption)) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), message_);
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxICON_MASK), wxYES_NO | wxICON_WARNING);
        EXPECT_FALSE(dlg->GetMessageDialogStyle() & wxNO_DEFAULT) << "Yes is the default";
        return id_;
    }
    wxString GetDefaultDescription() const override { return wxString::FromUTF8("question \"" + message_ + "\""); }

private:
    int id_;
    std::string message_;
    std::string caption_;
};

class ChecklistTest : public EditKeysTest {
protected:
    // A window with the checklist "Shopping" of `content` open and nothing recorded yet.
    std::int64_t open_checklist(const std::string& content, bool set_focus = false) {
        list_id = stored_note("Shopping", content, store::CHECKLIST);
        open();
        window->show_popup = [this](wxWindow& control, wxMenu& menu, const wxPoint& point) {
            popups.push_back({&control, menu_rows(menu), point});
            if (while_shown)
                while_shown(menu);
        };
        window->open_note(list_id, set_focus);
        announced.clear();
        sounds.clear();
        beeps.clear();
        return list_id;
    }

    // Types `text` into the new-item field and presses Enter there.
    void add(const std::string& text) {
        window->newitemfield->ChangeValue(wxs(text));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, window->newitemfield->GetId());
        enter.SetEventObject(window->newitemfield);
        enter.SetString(window->newitemfield->GetValue());
        window->newitemfield->ProcessWindowEvent(enter);
    }

    // Sends a key press to the list; true when it was passed on.
    bool press_list(int key_code, int modifiers = wxMOD_NONE) { return press_in(window->checklist, key_code, modifiers); }

    // Asks for the list's pop-up menu as a right click does.
    void request_menu() {
        wxContextMenuEvent request(wxEVT_CONTEXT_MENU, window->checklist->GetId(), wxDefaultPosition);
        request.SetEventObject(window->checklist);
        window->checklist->ProcessWindowEvent(request);
    }

    void select(long row) { window->select_checklist_item(row); }
    long selected() const { return window->checklist->GetFirstSelected(); }
    Items items() const { return window->checklist_items(); }
    std::string stored() { return stored_content(list_id); }
    std::string field_text() const { return window->newitemfield->GetValue().utf8_string(); }
    std::size_t saves() const {
        return static_cast<std::size_t>(std::count_if(announced.begin(), announced.end(),
                                                      [](const Announcement& a) { return a.event == "note_saved"; }));
    }

    ExpectChecklistQuestion question(int id, const std::string& message, const std::string& caption) {
        return ExpectChecklistQuestion(id, message, caption);
    }

    std::int64_t list_id = 0;
    // What the user does while a pop-up menu is shown; it is gone once the request returns.
    std::function<void(wxMenu&)> while_shown;
};

inline const std::pair<int, int> CHECKED_BEEP{1500, 40};
inline const std::pair<int, int> UNCHECKED_BEEP{700, 40};
inline const std::pair<int, int> ADDED_BEEP{1000, 30};
using Beeps = std::vector<std::pair<int, int>>;

}  // namespace pw_editor_test
