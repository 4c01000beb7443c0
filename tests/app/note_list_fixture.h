#pragma once

// The main window with its note list driven as the user drives it: menu commands by identifier,
// keys sent to the list, activation of the selected row; and answers to the list's dialogs that
// check how they ask.

#include "window_fixture.h"

#include "app/browse.h"
#include "store/backup.h"
#include "store/events.h"
#include "store/notes.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pw_app_test {

namespace store = pagewell::store;
using pagewell::app::wxs;

// Answers the unsaved-changes question with `id` (wxID_YES Save, wxID_NO Discard, wxID_CANCEL).
inline pw_test::ExpectMessage expect_unsaved_question(int id, const std::string& label) {
    return pw_test::ExpectMessage(id, wxs("Save changes before " + label + "?"), wxs("Unsaved changes"));
}

// Answers an error box, which the list always titles "Error".
inline pw_test::ExpectMessage expect_error(const std::string& message) {
    return pw_test::ExpectMessage(wxID_OK, wxs(message), wxs("Error"));
}

// Answers the delete question with `id` after checking its text, caption, buttons and icon.
class ExpectDeleteQuestion : public wxExpectModalBase<wxMessageDialog, ExpectDeleteQuestion> {
public:
    explicit ExpectDeleteQuestion(int id) : id_(id) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), "Are you sure you want to delete this note?");
        EXPECT_EQ(dlg->GetCaption().utf8_string(), "Delete note");
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxICON_MASK | wxNO_DEFAULT),
                  wxYES_NO | wxICON_WARNING);
        return id_;
    }
    wxString GetDefaultDescription() const override { return wxs("the delete question"); }

private:
    int id_;
};

// Answers a name dialog: checks the text it was filled with, its message and caption, then
// enters `value` and presses `id`.
class ExpectName : public wxExpectModalBase<wxTextEntryDialog, ExpectName> {
public:
    ExpectName(const std::string& message, const std::string& caption, const std::string& filled,
               const std::string& value, int id = wxID_OK)
        : message_(message), caption_(caption), filled_(filled), value_(value), id_(id) {}

    // Also sets `asked` once the dialog has come, for tests that wait for it.
    ExpectName Noting(bool& asked) const {
        ExpectName e(*this);
        e.asked_ = &asked;
        return e;
    }

protected:
    int OnInvoked(wxTextEntryDialog* dlg) const override {
        if (asked_)
            *asked_ = true;
        EXPECT_EQ(pw_test::dialog_message(dlg).utf8_string(), message_);
        EXPECT_EQ(dlg->GetTitle().utf8_string(), caption_);
        EXPECT_EQ(dlg->GetValue().utf8_string(), filled_);
        dlg->SetValue(wxs(value_));
        return id_;
    }
    wxString GetDefaultDescription() const override { return wxs("the name dialog \"" + caption_ + "\""); }

private:
    std::string message_, caption_, filled_, value_;
    int id_;
    bool* asked_ = nullptr;
};

inline ExpectName expect_new_name(const std::string& kind_word, const std::string& value, int id = wxID_OK) {
    return ExpectName("Enter the new " + kind_word + " name", "New " + kind_word, "", value, id);
}

inline ExpectName expect_rename(const std::string& old_name, const std::string& value, int id = wxID_OK) {
    return ExpectName("", "Rename note", old_name, value, id);
}

class NoteListTest : public WindowTest {
protected:
    void command(wxMenuItem* item) {
        wxCommandEvent event(wxEVT_MENU, item->GetId());
        window->ProcessWindowEvent(event);
    }

    // A key pressed on the list; true when the list handled it, false when it was passed on.
    bool press(int key_code, bool ctrl = false, bool shift = false) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key_code;
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        event.SetEventObject(window->notelist);
        window->notelist->GetEventHandler()->ProcessEvent(event);
        return !event.GetSkipped();
    }

    // Enter on the list, as the control reports it: an activation of the current row.
    void activate(long row) {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, window->notelist->GetId());
        event.SetEventObject(window->notelist);
        event.m_itemIndex = row;
        window->notelist->GetEventHandler()->ProcessEvent(event);
    }

    // Makes `row` the only selected row, as a click does.
    void select_only(long row) {
        for (long selected : window->selected_note_indexes())
            window->notelist->Select(selected, false);
        window->notelist->Select(row);
    }

    std::int64_t row_id(long row) const { return static_cast<std::int64_t>(window->notelist->GetItemData(row)); }
    std::vector<long> selected() const { return window->selected_note_indexes(); }
    std::optional<std::int64_t> open_id() const {
        return window->note ? std::optional<std::int64_t>(window->note->id) : std::nullopt;
    }
    std::string dates_of_row(long row) const { return pagewell::app::note_dates_text(store::get_note(row_id(row))); }

    std::int64_t note_count() {
        return store::database().fetch_one("SELECT count(*) FROM note").value()[0].as_int();
    }

    void type(const std::string& text) {
        window->notefield->SetInsertionPointEnd();
        window->notefield->WriteText(wxs(text));
    }

    // The automatic backups of the database whose names end in `reason`.
    std::vector<fs::path> backups_named(const std::string& reason) {
        std::vector<fs::path> found;
        for (const fs::path& p : store::_backup_files())
            if (p.stem().string().ends_with("-" + reason))
                found.push_back(p);
        return found;
    }
};

}  // namespace pw_app_test
