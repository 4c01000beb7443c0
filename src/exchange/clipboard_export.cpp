#include "exchange/clipboard_export.h"

#include "exchange/export.h"
#include "exchange/file_output.h"
#include "exchange/filenames.h"
#include "exchange/store_tree.h"
#include "platform/platform.h"
#include "store/names.h"
#include "store/notes.h"

#include <map>
#include <stdexcept>

namespace pagewell::exchange {

namespace fs = std::filesystem;

std::vector<fs::path> export_for_clipboard(const std::string& kind, const std::vector<std::int64_t>& ids,
                                           const fs::path& folder) {
    // Whatever survives the removal (a file another program holds open) is left for the creation
    // below to report.
    platform::remove_tree(folder);
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path());
    create_new_folder(folder);

    if (kind == "category") {
        if (ids.empty())
            throw std::invalid_argument("No directory to export.");
        return {export_to_folder(store_directory_tree(), ids.front(), folder).folder};
    }

    std::vector<fs::path> written;
    // The folder was made empty above and only gains files from here on: one numbering for each
    // extension's names.
    std::map<std::string, store::NameNumbering> numbering;
    for (const store::Note& note : store::get_notes_by_ids(ids)) {
        const std::string extension = note_file_extension(note);
        // The disk decides what counts as taken: on Windows "É" and "é" clash, elsewhere not.
        const std::string stem = numbering[extension].unique(to_filename(note.name), [&](const std::string& candidate) {
            return path_taken(folder / platform::path_from_utf8(candidate + extension));
        });
        const fs::path path = folder / platform::path_from_utf8(stem + extension);
        write_note_file(path, note);
        written.push_back(path);
    }
    return written;
}

}  // namespace pagewell::exchange
