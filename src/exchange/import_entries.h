#pragma once

// What a folder or a zip holds, as the import reads it: entries produced one at a time, each
// file read only when its reader is called. Entry names only ever become names of notes and
// directories; the import never builds a path on disk from them.

#include "exchange/nesting_limit.h"
#include "platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::exchange {

// Limits on what one import reads from files it does not control.
inline constexpr std::uint64_t MAX_NOTE_FILE_BYTES = 64ull * 1024 * 1024;   // one file or zip entry
inline constexpr std::uint64_t MAX_ZIP_TOTAL_BYTES = 1024ull * 1024 * 1024;  // all entries of one zip
inline constexpr std::int64_t MAX_ZIP_ENTRIES = 100000;
// Folders nested inside the source, a folder counting itself: "a/b/" and "a/b/c.txt" lie two deep.
inline constexpr std::size_t MAX_FOLDER_DEPTH = MAX_NESTING_DEPTH;

enum class EntryKind {
    directory,
    file,
    // Something that is neither a folder nor a regular file (a device, a pipe, a link to a file):
    // reported as skipped by its name and never opened.
    other,
};

struct ImportEntry {
    EntryKind kind = EntryKind::file;
    // The path inside the source, outermost first; never empty. Valid UTF-8.
    std::vector<std::string> parts;
    // For a file: returns its whole content. Valid only while the listing that made it lives.
    std::function<std::string()> read;
    // For a file: its modification time, taken when the entry was produced.
    platform::FileTime mtime{};
};

class EntryListing {
public:
    virtual ~EntryListing() = default;
    // The next entry, or none after the last.
    virtual std::optional<ImportEntry> next() = 0;
};

// A depth-first walk: in each folder its directory entry (not for the source), then its files by
// name, then each subfolder's whole subtree by name (character codes, so "Z" before "a"). Names
// beginning with "." are left out, with everything below them; links are never followed, and a
// link to a folder is left out. The source must be a folder that can be listed (otherwise the
// first next() throws); a subfolder that cannot be listed is passed over. A folder deeper than
// MAX_FOLDER_DEPTH throws when the walk comes to it, before it is listed.
std::unique_ptr<EntryListing> _folder_entries(const std::filesystem::path& folder);

// The archive's entries in the order of its central directory. The archive is opened at the
// first next() (a missing file or one that is not a zip throws there) and closed after the last
// entry or with the listing. Names are UTF-8 when flagged so, code page 437 otherwise; "\" counts
// as "/"; an entry with no name parts, or with a part beginning with "." or being "__MACOSX", is
// left out. Each entry's time is its stored date and time read as local time. An entry that lies
// deeper than MAX_FOLDER_DEPTH folders throws when it comes.
std::unique_ptr<EntryListing> _zip_entries(const std::filesystem::path& zip_path);

// Why an entry of that kind at that path may not be imported for its depth (a text naming the
// entry by its path inside the source), or none.
std::optional<std::string> folder_depth_refusal(EntryKind kind, const std::vector<std::string>& parts);

// A regular file's whole content, at most MAX_NOTE_FILE_BYTES. Anything else at the path (a
// folder, a device, a link), a larger file or a failed read throws std::runtime_error.
std::string read_regular_file(const std::filesystem::path& path);

// The last name of a path, trailing separators not counting ("/x/Trip/" -> "Trip"), as UTF-8.
std::string last_path_component(const std::filesystem::path& path);

// Bytes that are not valid UTF-8 become U+FFFD, so that a name taken from outside is valid text.
std::string valid_utf8(std::string_view bytes);

}  // namespace pagewell::exchange
