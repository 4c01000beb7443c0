#pragma once

// The program's own clipboard entry: the record that names a database, the operation and the
// records cut or copied, and how a paste chooses between it and a plain file list. GUI-free; the
// window's clipboard commands carry the bytes to and from the system clipboard.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pagewell::app {

// What a cut or copy puts under the program's own clipboard format.
struct ClipRecord {
    std::string db;                 // the writer's database file, absolute and resolved (UTF-8)
    std::string op;                 // "cut" or "copy"
    std::string kind;               // "notes" or "category"
    std::vector<std::int64_t> ids;  // the notes in list order, or the one directory

    bool operator==(const ClipRecord&) const = default;
};

// The record as one line of pure-ASCII JSON: members in the order db, op, kind, ids.
std::string clip_record_bytes(const ClipRecord& record);

// The record the bytes hold, or nothing when they are not one. Another program may have put
// anything under the format's name, so only a JSON object with exactly the members "db" (a text),
// "op" ("cut" or "copy"), "kind" ("notes" or "category") and "ids" (a non-empty list of JSON
// integers; a single one for "category") counts. Zero bytes after the text are ignored: some
// clipboards hand data back rounded up to a block size.
std::optional<ClipRecord> parse_clip_record(std::string_view bytes);

// What a paste finds on the clipboard: a record of this very database, the files of a file list,
// or nothing to paste.
using ClipboardContent = std::variant<std::monostate, ClipRecord, std::vector<std::string>>;

// The record the own entry's bytes hold when it is valid and names exactly `database_path` (the
// texts compared as they are, letter case included); otherwise nothing, and a paste goes on to
// the file list.
std::optional<ClipRecord> record_of_database(std::string_view bytes, const std::string& database_path);

// The folder whose files the clipboard's file list names: "PageWell clipboard " + the environment,
// in the user's temporary folder.
std::filesystem::path clipboard_folder(std::string_view env);

}  // namespace pagewell::app
