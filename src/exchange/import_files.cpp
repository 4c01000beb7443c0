#include "exchange/import_files.h"

#include "exchange/file_suffix.h"
#include "exchange/import.h"
#include "exchange/import_entries.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/events.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

// Changes whenever another connection commits to the store; this connection's own commits leave it.
std::int64_t data_version() { return store::database().fetch_one("PRAGMA data_version")->at("data_version").as_int(); }

}  // namespace

PastedImportResult import_files(const std::vector<std::string>& paths, std::int64_t parent_id) {
    PastedImportResult result;
    // Each file commits on its own. The numbering of the target's note names holds only while no
    // other copy of the program writes to the store: one that freed a name would have the next
    // file take it.
    store::NameNumbering numbering = store::NameNumbering::of_stored_names();
    std::optional<std::int64_t> numbered_at;
    for (const std::string& text : paths) {
        const fs::path path = platform::path_from_utf8(text);
        const std::string name = last_path_component(path);
        const std::string suffix = lower_suffix(suffix_ignoring_leading_dots(name));
        std::error_code ec;
        // A ".zip" that is not there goes to the import too, which reports why it cannot be read.
        if (fs::is_directory(path, ec) || suffix == ".zip") {
            ImportResult imported = import_notes(path, parent_id);
            result.count += imported.count;
            for (const std::string& inside : imported.skipped) result.skipped.push_back(name + "/" + inside);
        } else if (is_note_file_type(suffix) && fs::is_regular_file(path, ec)) {
            const store::Note note = store::database().atomic([&] {
                if (const std::int64_t version = data_version(); version != numbered_at) {
                    numbering = store::NameNumbering::of_stored_names();
                    numbered_at = version;
                }
                const std::string data = read_regular_file(path);
                const platform::FileTime mtime = platform::file_modification_time(path);
                return _import_note_file(name, data, mtime, parent_id, numbering);
            });
            store::hooks().emit(store::events::NOTE_CREATED, {{"note", note}});
            ++result.count;
        } else {
            result.skipped.push_back(name);
        }
    }
    return result;
}

}  // namespace pagewell::exchange
