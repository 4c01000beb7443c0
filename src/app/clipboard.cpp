// Cut and copy onto the system clipboard, and reading it back for a paste.

#include "app/application.h"

#include "app/clipboard_record.h"
#include "app/note_rows.h"
#include "app/settings.h"
#include "app/system_clipboard.h"
#include "app/wx_text.h"
#include "exchange/clipboard_export.h"
#include "platform/platform.h"
#include "store/database.h"

#include <wx/dataobj.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::app {

namespace {

// Puts a cut or copy on the clipboard in two forms at once: exported files that other programs can
// take, and a private record of database path, operation, kind and ids. Reading goes the other way
// and tries the private record before the file names. A cut deletes nothing here; it differs from
// a copy only in the operation written into the record and in the messages.
wxDataFormat own_format() { return wxDataFormat(wxs(CLIP_FORMAT)); }

// Closes the clipboard on every way out once it was opened.
class OpenedClipboard {
public:
    // A failed open is remembered, so the destructor closes only what this object opened.
    explicit OpenedClipboard(SystemClipboard& clipboard) : clipboard_(clipboard), opened_(clipboard.open()) {}
    ~OpenedClipboard() {
        if (opened_)
            clipboard_.close();
    }
    // A copy would close the same clipboard a second time.
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;

    explicit operator bool() const { return opened_; }

private:
    SystemClipboard& clipboard_;
    bool opened_;
};

std::string database_path_text() { return platform::path_to_utf8(store::get_database_path()); }

SystemClipboard& clipboard_of(const Application& window) {
    return window.system_clipboard ? *window.system_clipboard : toolkit_clipboard();
}

}  // namespace

// Any kind other than "notes" means the tree's current directory. The root is refused, and an
// empty selection ends the command without a message.
void Application::clip(const std::string& op, const std::string& kind) {
    std::vector<std::int64_t> ids;
    std::string label;
    if (kind == "notes") {
        for (long row : selected_note_indexes())
            ids.push_back(row_note_id(notelist, row));
        label = std::to_string(ids.size()) + " note(s)";
    } else {
        const wxTreeItemId item = current_tree_item();
        if (!item.IsOk() || item == notetree->GetRootItem())
            return;
        const auto* data = static_cast<const TreeItemData*>(notetree->GetItemData(item));
        if (!data)
            return;
        ids.push_back(data->id);
        label = "directory " + utf8(notetree->GetItemText(item));
    }
    if (ids.empty())
        return;

    std::vector<std::filesystem::path> files;
    try {
        // Exporting comes before the clipboard is opened, so a failed export leaves its earlier
        // content in place.
        files = exchange::export_for_clipboard(kind, ids, clipboard_folder(settings().APP_ENV));
    } catch (const std::exception& error) {
        show_error("Could not " + op + ": " + error.what());
        return;
    }

    auto file_list = std::make_unique<wxFileDataObject>();
    for (const std::filesystem::path& file : files)
        file_list->AddFile(wxs(platform::path_to_utf8(file)));
    const std::string record = clip_record_bytes({database_path_text(), op, kind, ids});
    auto own = std::make_unique<wxCustomDataObject>(own_format());
    own->SetData(record.size(), record.data());
    auto composite = std::make_unique<wxDataObjectComposite>();
    // The composite takes ownership of both objects, hence the release() calls; true makes the
    // file list the preferred format.
    composite->Add(file_list.release(), true);
    composite->Add(own.release());

    // A cut or copy that is not on the clipboard must not say it is: a failed set or flush counts
    // as a busy clipboard.
    bool placed = false;
    {
        // The inner block closes the clipboard before the error box below can wait for the user.
        SystemClipboard& clipboard = clipboard_of(*this);
        OpenedClipboard opened(clipboard);
        if (opened)
            placed = clipboard.set_data(std::move(composite)) && clipboard.flush();
    }
    if (!placed) {
        show_error("The clipboard is busy. Try again.");
        return;
    }
    SetStatusText(wxs((op == "cut" ? "Cut " : "Copied ") + label + ". Paste with Ctrl+V."));
}

ClipboardContent Application::read_clipboard() {
    SystemClipboard& clipboard = clipboard_of(*this);
    OpenedClipboard opened(clipboard);
    if (!opened)
        return std::monostate{};

    // Since clip() offers both formats, testing for files first would hide the ids behind their
    // exported copies.
    if (clipboard.is_supported(own_format())) {
        wxCustomDataObject own(own_format());
        if (clipboard.get_data(own)) {
            // This view points into `own`, so the record has to be parsed while that object lives.
            const std::string_view bytes(static_cast<const char*>(own.GetData()), own.GetSize());
            // With no usable record for this database, control falls through to the file list.
            if (std::optional<ClipRecord> record = record_of_database(bytes, database_path_text()))
                return std::move(*record);
        }
    }
    if (clipboard.is_supported(wxDataFormat(wxDF_FILENAME))) {
        wxFileDataObject list;
        if (clipboard.get_data(list)) {
            std::vector<std::string> files;
            for (const wxString& name : list.GetFilenames())
                files.push_back(utf8(name));
            if (!files.empty())
                return files;
        }
    }
    return std::monostate{};
}

// Looks only at the formats on offer, not the data, so a paste may still find nothing after a true
// result.
bool Application::can_paste() {
    SystemClipboard& clipboard = clipboard_of(*this);
    return clipboard.is_supported(own_format()) || clipboard.is_supported(wxDataFormat(wxDF_FILENAME));
}

}  // namespace pagewell::app
