#pragma once

// The main window with notes of given contents, a record of the editor's and the store's
// announcements, typing into the editor, and an answer to the unsaved-changes question that also
// checks how it is asked.

#include "app/window_fixture.h"

#include "store/drafts.h"
#include "store/events.h"
#include "store/notes.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pw_editor_test {

namespace store = pagewell::store;
namespace fs = std::filesystem;
using pagewell::app::wxs;

// Answers the unsaved-changes question with `id` after checking its text, caption, icon and
// buttons.
class ExpectQuestion : public wxExpectModalBase<wxMessageDialog, ExpectQuestion> {
public:
    ExpectQuestion(int id, const std::string& action_label) : id_(id), label_(action_label) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), "Save changes before " + label_ + "?");
        EXPECT_EQ(dlg->GetCaption().utf8_string(), "Unsaved changes");
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxICON_MASK),
                  wxYES_NO | wxCANCEL | wxICON_WARNING);
        EXPECT_FALSE(dlg->GetMessageDialogStyle() & (wxNO_DEFAULT | wxCANCEL_DEFAULT)) << "Save is the default";
        EXPECT_EQ(dlg->GetYesLabel().utf8_string(), "Save");
        EXPECT_EQ(dlg->GetNoLabel().utf8_string(), "Discard");
        EXPECT_EQ(dlg->GetCancelLabel().utf8_string(), "Cancel");
        return id_;
    }
    wxString GetDefaultDescription() const override {
        return wxString::FromUTF8("unsaved-changes question before " + label_);
    }

private:
    int id_;
    std::string label_;
};

class EditorTest : public pw_app_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        for (const char* name : {store::events::NOTE_OPENED, store::events::NOTE_CLOSED, store::events::NOTE_SAVED})
            recorders_.emplace_back(name, [this, name](const store::EventArgs& args) {
                const store::EventValue* value = args.find("note");
                const auto* n = value ? std::get_if<store::Note>(value) : nullptr;
                announced.push_back({name, n ? n->id : 0});
            });
    }

    void TearDown() override {
        recorders_.clear();
        WindowTest::TearDown();
    }

    // A note stored before the window opens; `content` none stores NULL.
    std::int64_t stored_note(const std::string& name, std::optional<std::string> content, const std::string& kind = "",
                             std::int64_t parent_id = 1) {
        if (store::database().is_closed())
            prepare_db();
        return store::database().insert(
            "INSERT INTO note (name, content, parent_id, kind) VALUES (?, ?, ?, ?)",
            {name, content, parent_id, kind.empty() ? store::SqlValue() : store::SqlValue(kind)});
    }

    std::string stored_content(std::int64_t note_id) {
        return store::database().fetch_one("SELECT content FROM note WHERE id = ?", {note_id}).value()[0].as_text();
    }

    std::int64_t draft_count() {
        return store::database().fetch_one("SELECT count(*) FROM draft").value()[0].as_int();
    }

    // Typed at the end of the text as the user types: the control raises its text event.
    void type(const std::string& text) {
        window->notefield->SetInsertionPointEnd();
        window->notefield->WriteText(pagewell::app::wxs(text));
    }

    // Deletes the last `count` characters, as Backspace does.
    void backspace(long count = 1) {
        const long end = window->notefield->GetLastPosition();
        window->notefield->Remove(end - count, end);
    }

    std::string label() const { return window->notefieldlabel->GetLabel().utf8_string(); }
    std::string title() const { return window->GetTitle().utf8_string(); }
    std::string editor_text() const { return window->notefield->GetValue().utf8_string(); }
    bool checklist_shown() const { return window->mainsizer->IsShown(window->checklistsizer); }

    struct Announcement {
        std::string event;
        std::int64_t note_id;
        bool operator==(const Announcement&) const = default;
    };
    std::vector<Announcement> announced;

private:
    std::vector<store::ScopedHandler> recorders_;
};

}  // namespace pw_editor_test
