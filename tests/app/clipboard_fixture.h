#pragma once

// The main window with the real system clipboard. The user's temporary folder (and with it the
// clipboard folder) lies inside the test's own folder, the toolkit's clipboard emptier is the one
// the program registers, and the clipboard is emptied after each test.

#include "window_fixture.h"

#include "app/clipboard_record.h"
#include "app/toolkit_services.h"
#include "support/scoped_temp_folder.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pw_app_test {

class ClipboardTest : public WindowTest {
protected:
    void SetUp() override {
        fs::create_directories(temp_root());
        temp_folder_.emplace(temp_root());
        // Registers the emptier; the fixture then puts its recorders in place of sound and beep.
        pagewell::app::install_toolkit_services();
        with_system_clipboard = true;
        WindowTest::SetUp();
        // A test starts with nothing on the clipboard. The toolkit's Clear drops only data this
        // process still serves: on Windows what an earlier test program flushed outlives it.
        ASSERT_TRUE(pagewell::platform::empty_clipboard());
    }

    void TearDown() override {
        {
            wxClipboardLocker locked;
            if (!!locked)
                wxTheClipboard->Clear();
        }
        pagewell::platform::set_clipboard_emptier({});
        WindowTest::TearDown();
        temp_folder_.reset();
    }

    fs::path temp_root() const { return dir / "tmp"; }
    fs::path clip_folder() const { return pagewell::app::clipboard_folder("dev"); }

    static wxDataFormat own_format() { return wxDataFormat(pagewell::app::wxs("PageWell.Clip")); }
    static bool own_on_clipboard() { return wxTheClipboard->IsSupported(own_format()); }
    static bool files_on_clipboard() { return wxTheClipboard->IsSupported(wxDataFormat(wxDF_FILENAME)); }

    // The own entry's bytes, when there is one.
    static std::optional<std::string> own_bytes() {
        wxClipboardLocker locked;
        if (!locked || !own_on_clipboard())
            return std::nullopt;
        wxCustomDataObject own(own_format());
        if (!wxTheClipboard->GetData(own))
            return std::nullopt;
        return std::string(static_cast<const char*>(own.GetData()), own.GetSize());
    }

    // The file list's paths, as text.
    static std::vector<std::string> clipboard_files() {
        std::vector<std::string> files;
        wxClipboardLocker locked;
        wxFileDataObject list;
        if (!!locked && files_on_clipboard() && wxTheClipboard->GetData(list))
            for (const wxString& name : list.GetFilenames())
                files.push_back(name.utf8_string());
        return files;
    }

    // Puts data on the clipboard as another writer would: own bytes, a file list, or both.
    static void put_on_clipboard(const std::optional<std::string>& own, const std::vector<fs::path>& files) {
        wxClipboardLocker locked;
        ASSERT_FALSE(!locked);
        auto* composite = new wxDataObjectComposite();
        if (!files.empty()) {
            auto* list = new wxFileDataObject();
            for (const fs::path& file : files)
                list->AddFile(pagewell::app::wxs(pagewell::platform::path_to_utf8(file)));
            composite->Add(list, true);
        }
        if (own) {
            auto* custom = new wxCustomDataObject(own_format());
            custom->SetData(own->size(), own->data());
            composite->Add(custom);
        }
        wxTheClipboard->SetData(composite);
    }

    std::string db_text() const { return pagewell::platform::path_to_utf8(pagewell::store::get_database_path()); }

private:
    std::optional<pw_test::ScopedTempFolder> temp_folder_;
};

}  // namespace pw_app_test
