#pragma once

// The main window with a folder for exported and imported files, and answers to the exchange's
// boxes and dialogs that check how they ask.

#include "editor/editor_fixture.h"

#include "app/wx_text.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <regex>
#include <filesystem>
#include <string>
#include <vector>

namespace pw_exchange_test {

namespace fs = std::filesystem;
namespace store = pagewell::store;
using pagewell::app::wxs;

// Answers a message box with `id` after checking its text (equal to `message`, or matching it as
// a regular expression), caption, buttons and icon.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(int id, const std::string& message, const std::string& caption, long style, bool pattern = false)
        : id_(id), message_(message), caption_(caption), style_(style), pattern_(pattern) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        if (pattern_) {
            EXPECT_TRUE(std::regex_match(dlg->GetMessage().utf8_string(), std::regex(message_)))
                << dlg->GetMessage().utf8_string() << " does not match " << message_;
        } else {
            EXPECT_EQ(dlg->GetMessage().utf8_string(), message_);
        }
        EXPECT_EQ(dlg->GetCaption().utf8_string(), caption_);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxOK | wxYES_NO | wxCANCEL | wxICON_MASK | wxNO_DEFAULT), style_);
        return id_;
    }
    wxString GetDefaultDescription() const override { return wxs("message box \"" + message_ + "\""); }

private:
    int id_;
    std::string message_;
    std::string caption_;
    long style_;
    bool pattern_;
};

inline ExpectBox expect_information(const std::string& message, const std::string& caption) {
    return ExpectBox(wxID_OK, message, caption, wxOK | wxICON_INFORMATION);
}

inline ExpectBox expect_error(const std::string& message) {
    return ExpectBox(wxID_OK, message, "Error", wxOK | wxICON_ERROR);
}

inline ExpectBox expect_error_matching(const std::string& pattern) {
    return ExpectBox(wxID_OK, pattern, "Error", wxOK | wxICON_ERROR, true);
}

// The text of the error that `run` throws.
inline std::string error_text(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

class ExchangeWindowTest : public pw_editor_test::EditorTest {
protected:
    // A path in the folder of exported and imported files, as the dialogs give it.
    fs::path out_path(const std::string& name) const { return out / pagewell::platform::path_from_utf8(name); }
    wxString dialog_path(const std::string& name) const { return wxs(pagewell::platform::path_to_utf8(out_path(name))); }
    std::string shown(const fs::path& path) const { return pagewell::platform::path_to_utf8(path); }

    // The names in the folder of exported and imported files.
    std::vector<std::string> out_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out.path()))
            names.push_back(pagewell::platform::path_to_utf8(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Selects the note's row in the list (without opening it).
    void select_row(std::int64_t note_id) {
        for (long row = 0; row < window->notelist->GetItemCount(); ++row)
            if (static_cast<std::int64_t>(window->notelist->GetItemData(row)) == note_id) {
                window->notelist->Select(row);
                return;
            }
        ADD_FAILURE() << "note " << note_id << " is not listed";
    }

    // Writes a file in the folder of exported and imported files, making its folders.
    void out_file(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((out / relative).parent_path());
        pw_test::write_file(out / relative, bytes);
    }

    void run_menu(wxMenuItem* item) {
        wxCommandEvent event(wxEVT_MENU, item->GetId());
        window->ProcessWindowEvent(event);
    }

    pw_test::TempDir out{"pwexchangeout"};
};

}  // namespace pw_exchange_test
