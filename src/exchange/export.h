#pragma once

// Export of a directory tree as plain files: each note one UTF-8 file named after it, each
// subdirectory a folder, either into a new folder or into a zip file.

#include "exchange/directory_tree.h"
#include "platform/platform.h"
#include "store/records.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::exchange {

// One entry of the walk: the path parts below the exported directory down to the entry (file or
// folder names, unique in their folder), and the note for a note's file, nullptr for a folder.
using ExportVisitor = std::function<void(const std::vector<std::string>& path, const store::Note* note)>;

// Walks the directory: its notes first, then each subdirectory's own entry followed at once by
// its whole content, depth first. Names are given in that order, so an earlier entry keeps the
// plain name; within one folder names are compared after full case folding, as Windows does not
// tell "Straße" from "STRASSE". The directory itself gives no entry. The store is asked for a
// directory only when the walk reaches it, and for a note's content only when the walk comes to
// that note; an error from the visitor stops the walk. The walk keeps its own stack, so any depth
// is walked on any thread, and enters each directory once: one met again below itself (a cycle
// of parent links) gives no entry.
void walk_export(const DirectoryTree& tree, std::int64_t category_id, const ExportVisitor& visit);

// The note's modification time (UTC) when it has a readable one.
std::optional<text::DateTime> note_modification_time(const store::Note& note);

// Writes the note's content as raw UTF-8 bytes at `path` (created or replaced) and, when the note
// has a modification time, gives the file that time as access and modification time.
void write_note_file(const std::filesystem::path& path, const store::Note& note);

struct FolderExport {
    std::filesystem::path folder;  // the folder made
    std::size_t notes = 0;         // notes written; folders are not counted
};

// Makes a new folder in `parent_folder`, named after the directory (" (2)", " (3)", ... when the
// name is taken on the disk), and writes the directory's tree into it.
FolderExport export_to_folder(const DirectoryTree& tree, std::int64_t category_id,
                              const std::filesystem::path& parent_folder);

// Writes the directory's tree into a zip file at `zip_path` and returns the number of notes. The
// archive is written beside the target under a temporary name and only a complete one replaces
// whatever stands at `zip_path`; on failure the target is left as it was.
std::size_t export_to_zip(const DirectoryTree& tree, std::int64_t category_id, const std::filesystem::path& zip_path);

}  // namespace pagewell::exchange
