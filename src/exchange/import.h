#pragma once

// Import of a folder tree, or a zip of one, as a new directory: every subfolder a directory,
// every note file a note. One import is one transaction.

#include "platform/platform.h"
#include "store/names.h"
#include "store/records.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::exchange {

struct ImportResult {
    store::Category category;  // the new top directory
    std::int64_t count = 0;    // notes made; directories are not counted
    // Files that are not notes, in the order met, each as its path inside the source joined
    // with "/" ("pictures/cat.jpg").
    std::vector<std::string> skipped;
};

// `source` is a zip when it is an existing regular file (whatever its suffix), else a folder.
// Announces "before_import" (source, parent_id) before anything is read or written, then makes
// the top directory (named after the zip's stem or the folder's name, made unique under
// parent_id), the directories and the notes in one transaction, and after the commit announces
// "category_created" (category) for the top directory only. Any failure, a source that is
// missing or cannot be listed among them, rolls the whole import back and reaches the caller.
ImportResult import_notes(const std::filesystem::path& source, std::int64_t parent_id);

// Makes one note in `category_id` from a file's name (with its suffix, no folder) and bytes:
// decoded text, a web page turned into Markdown, a Markdown file made only of checklist lines
// stored as a checklist, the name from the stem made unique in the directory, and both times the
// file's modification time cut to whole seconds (UTC). Announces nothing and opens no
// transaction.
store::Note _import_note_file(std::string_view file_name, std::string_view data, platform::FileTime mtime,
                              std::int64_t category_id);
// The same for one of many files imported into one directory: `numbering` is kept by the caller
// for that directory for as long as nobody else changes the names there.
store::Note _import_note_file(std::string_view file_name, std::string_view data, platform::FileTime mtime,
                              std::int64_t category_id, store::NameNumbering& numbering);

// Whether a stripped line has the checklist form: "- [", a blank, "x" or "X", "]", then anything.
bool is_checklist_line(std::string_view stripped_line);

// The note time of a file time: UTC, the fraction of the second dropped.
text::DateTime import_time_stamp(platform::FileTime mtime);

}  // namespace pagewell::exchange
