/*
 * Writes one stored note to disk in a format chosen from the path's suffix alone, and turns a
 * typed path into one with a suffix, letting a recognised typed suffix win over the selected
 * filter.
 */
#include "exchange/note_export.h"

#include "exchange/file_output.h"
#include "exchange/file_suffix.h"
#include "exchange/note_html.h"
#include "platform/platform.h"
#include "store/notes.h"

#include <algorithm>
#include <string>

namespace pagewell::exchange {

namespace {

std::string lowered_file_suffix(const std::filesystem::path& path) {
    return lower_suffix(suffix_ignoring_leading_dots(platform::path_to_utf8(path.filename())));
}

}  // namespace

void export_note(std::int64_t note_id, const std::filesystem::path& path, bool markdown) {
    const store::Note note = store::get_note(note_id);
    const std::string suffix = lowered_file_suffix(path);
    if (suffix == ".html" || suffix == ".htm") {
        write_file_bytes(path, note_html(note, false, markdown));
    } else {
        // Every other suffix, or none, gets the content unchanged, and `markdown` has no effect
        // here.
        write_file_bytes(path, note.content);
    }
}

std::filesystem::path note_export_path(const std::filesystem::path& typed, int filter_index) {
    static constexpr std::array<std::string_view, 4> kept = {".txt", ".md", ".html", ".htm"};
    if (std::find(kept.begin(), kept.end(), lowered_file_suffix(typed)) != kept.end())
        return typed;
    // An index outside the table takes the nearest entry: -1 gives the first.
    const int index = std::clamp(filter_index, 0, static_cast<int>(NOTE_EXPORT_TYPES.size()) - 1);
    std::filesystem::path with_extension = typed;
    // Appending keeps dots in the typed name: "v1.2" retains its ".2", which replace_extension
    // would drop.
    with_extension += platform::path_from_utf8(NOTE_EXPORT_TYPES[static_cast<std::size_t>(index)].extension);
    return with_extension;
}

}  // namespace pagewell::exchange
