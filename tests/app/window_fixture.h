#pragma once

// A fresh main window per test over a temporary program folder (development settings, the
// "dev" environment), with the sound player and the beeper replaced by recorders. The recovery
// question is switched off; the window is destroyed after the test and the database closed.

#include "app/application.h"
#include "app/settings.h"
#include "app/system_clipboard.h"
#include "app/wx_text.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/schema.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pw_app_test {

namespace fs = std::filesystem;
using pagewell::app::Application;

// A clipboard that holds nothing and cannot be opened, for tests that leave the system's alone.
class EmptyClipboard : public pagewell::app::SystemClipboard {
public:
    bool open() override { return false; }
    bool is_supported(const wxDataFormat&) override { return false; }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        pagewell::app::BuildSettings build;  // a development build whose program folder is `dir`
        build.source_dir = pagewell::platform::path_to_utf8(dir.path());
        pagewell::app::fix_settings(pagewell::app::make_settings(build, "dev"));
        fs::create_directories(dir / "sounds");
        for (const char* name : {"savenote.wav", "opennote.wav", "closenote.wav"})
            pw_test::write_file(dir / "sounds" / name, "RIFF");
        pagewell::platform::set_sound_player([this](const fs::path& path) { sounds.push_back(path); });
        pagewell::platform::set_beeper([this](int hz, int ms) { beeps.emplace_back(hz, ms); });
    }

    void TearDown() override {
        if (window && !wxPendingDelete.Member(window))
            window->Destroy();
        // Runs the toolkit's delayed deletion of the window.
        wxTheApp->ProcessIdle();
        window = nullptr;
        pagewell::store::database().close();
        pagewell::platform::set_sound_player({});
        pagewell::platform::set_beeper({});
    }

    fs::path db_path() const { return dir / "db-dev.dat"; }

    // Prepares the database before the window opens it, so tests can fill it first.
    void prepare_db() { pagewell::store::init_db(db_path()); }

    std::int64_t add_category(const std::string& name, std::optional<std::int64_t> parent_id) {
        return pagewell::store::database().insert("INSERT INTO category (name, parent_id) VALUES (?, ?)",
                                                  {name, parent_id});
    }

    std::int64_t add_note(const std::string& name, std::int64_t parent_id, const std::string& kind = "") {
        return pagewell::store::database().insert(
            "INSERT INTO note (name, content, parent_id, kind) VALUES (?, '', ?, ?)",
            {name, parent_id, kind.empty() ? pagewell::store::SqlValue() : pagewell::store::SqlValue(kind)});
    }

    Application* open() {
        window = new Application(nullptr, pagewell::app::wxs(pagewell::app::app_title("dev")),
                                 pagewell::app::ApplicationOptions{dir.path(), false});
        if (!with_system_clipboard)
            window->system_clipboard = std::make_shared<EmptyClipboard>();
        return window;
    }

    // The texts of the list's rows, top down.
    static std::vector<std::string> rows(wxListCtrl* list) {
        std::vector<std::string> texts;
        for (long i = 0; i < list->GetItemCount(); ++i)
            texts.push_back(list->GetItemText(i).utf8_string());
        return texts;
    }

    std::string status() const { return window->GetStatusBar()->GetStatusText().utf8_string(); }

    pw_test::TempDir dir{"pwwindow"};
    // Only test programs that take the clipboard lock reach the system clipboard through the
    // window's commands and menus. The others see an empty one: test programs run side by side,
    // and on Windows what one leaves on the clipboard outlives it.
    bool with_system_clipboard = false;
    Application* window = nullptr;
    std::vector<fs::path> sounds;
    std::vector<std::pair<int, int>> beeps;
};

}  // namespace pw_app_test
