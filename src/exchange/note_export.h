#pragma once

// One note written as one file of the user's choice: the note's web page or its stored text,
// chosen by the file's suffix.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pagewell::exchange {

// Writes the note to `path`, created or replaced: its web page (Markdown rendered when
// `markdown`) when the suffix after the last dot of the file name, leading dots not counting, is
// ".html" or ".htm" in any case; the stored text as it stands for every other suffix or none.
// The file keeps the time of writing. The store's not-found error before anything is written;
// std::filesystem::filesystem_error when the file cannot be written.
void export_note(std::int64_t note_id, const std::filesystem::path& path, bool markdown = false);

// A type offered by the note export's save dialog.
struct NoteFileType {
    std::string_view filter;     // the dialog's filter text
    std::string_view extension;  // added to a name typed without a known suffix
};

// In the order of the dialog's filter indexes.
inline constexpr std::array<NoteFileType, 3> NOTE_EXPORT_TYPES{{
    {"Text file (*.txt)|*.txt", ".txt"},
    {"Markdown (*.md)|*.md", ".md"},
    {"Web page (*.html)|*.html", ".html"},
}};
inline constexpr int TEXT_FILTER = 0;
inline constexpr int MARKDOWN_FILTER = 1;
inline constexpr int WEB_PAGE_FILTER = 2;

// The path a typed one is written to: as typed when its suffix (leading dots not counting) is
// ".txt", ".md", ".html" or ".htm" in any case, else with the extension of the filter chosen
// ("notes.final" under Markdown is "notes.final.md"; "report.markdown" too gets ".md").
std::filesystem::path note_export_path(const std::filesystem::path& typed, int filter_index);

}  // namespace pagewell::exchange
