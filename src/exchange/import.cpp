#include "exchange/import.h"

#include "exchange/file_suffix.h"
#include "exchange/filenames.h"
#include "exchange/import_entries.h"
#include "exchange/html_to_markdown.h"
#include "exchange/text_decoding.h"
#include "store/checklist.h"
#include "store/database.h"
#include "store/events.h"
#include "store/names.h"
#include "text/lines.h"
#include "text/whitespace.h"

#include <chrono>
#include <functional>
#include <map>
#include <unordered_map>
#include <system_error>
#include <utility>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

// Records are made directly, not through the store's create operations: an import announces
// only its top directory, once, after the commit.
constexpr const char* INSERT_CATEGORY = R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))";
constexpr const char* INSERT_NOTE =
    R"(INSERT INTO "note" ("content", "name", "parent_id", "created_at", "modified_at", "kind") VALUES (?, ?, ?, ?, ?, ?))";

store::Category create_category_record(const std::string& name, std::int64_t parent_id) {
    store::Category category;
    category.name = name;
    category.parent_id = parent_id;
    category.id = store::database().insert(INSERT_CATEGORY, {name, parent_id});
    return category;
}

// The names already given in each directory that the import writes to, read once per directory
// on first need: the whole import is one write transaction, so nobody else changes them.
class NamesByDirectory {
public:
    store::DirectoryNames& notes(std::int64_t directory) { return of(notes_, directory, store::DirectoryNames::of_notes); }
    store::DirectoryNames& subdirectories(std::int64_t parent) {
        return of(subdirectories_, parent, store::DirectoryNames::of_subdirectories);
    }

private:
    using Map = std::unordered_map<std::int64_t, store::DirectoryNames>;
    template <class Read>
    static store::DirectoryNames& of(Map& map, std::int64_t directory, Read&& read) {
        auto found = map.find(directory);
        if (found == map.end()) found = map.emplace(directory, read(directory)).first;
        return found->second;
    }

    Map notes_;
    Map subdirectories_;
};

// A directory made from a file-system or zip name, its name made free among the parent's
// directories.
store::Category create_directory(std::string_view file_name, std::int64_t parent_id, NamesByDirectory& names) {
    store::DirectoryNames& siblings = names.subdirectories(parent_id);
    const std::string name = siblings.unique(from_filename(file_name));
    store::Category made = create_category_record(name, parent_id);
    siblings.add(made.name);
    return made;
}

// The directories made for the paths of one source. A path's directory is found one part at a
// time from the top, so each key is (parent directory, part exactly as the source writes it):
// two spellings that differ only in case are two directories.
class DirectoryMap {
public:
    DirectoryMap(std::int64_t top_id, NamesByDirectory& names) : top_id_(top_id), names_(names) {}

    // The directory of the first `depth` parts, made on first need together with any missing
    // directory above it.
    std::int64_t directory_of(const std::vector<std::string>& parts, std::size_t depth) {
        std::int64_t id = top_id_;
        for (std::size_t i = 0; i < depth; ++i) {
            auto key = std::make_pair(id, parts[i]);
            auto found = ids_.find(key);
            if (found == ids_.end()) {
                const std::int64_t made = create_directory(parts[i], id, names_).id;
                found = ids_.emplace(std::move(key), made).first;
            }
            id = found->second;
        }
        return id;
    }

private:
    std::int64_t top_id_;
    NamesByDirectory& names_;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> ids_;
};

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
    return out;
}

bool is_markdown(std::string_view extension) { return extension == ".md" || extension == ".markdown"; }

bool is_web_page(std::string_view extension) { return extension == ".html" || extension == ".htm"; }

// At least one non-blank line, and every non-blank line has the checklist form.
bool holds_only_checklist_lines(std::string_view content) {
    bool any = false;
    for (const std::string& line : text::splitlines(content)) {
        const std::string stripped = text::strip(line);
        if (stripped.empty()) continue;
        if (!is_checklist_line(stripped)) return false;
        any = true;
    }
    return any;
}

}  // namespace

bool is_checklist_line(std::string_view line) {
    return line.size() >= 5 && line.substr(0, 3) == "- [" && (line[3] == ' ' || line[3] == 'x' || line[3] == 'X') &&
           line[4] == ']';
}

text::DateTime import_time_stamp(platform::FileTime mtime) {
    // Floored, so a time before 1970 also keeps the second it falls in.
    return platform::from_file_time(std::chrono::floor<std::chrono::seconds>(mtime));
}

namespace {

// A free name for a note in the directory the caller imports into.
using NoteNaming = std::function<std::string(const std::string& name)>;

store::Note import_note_file(std::string_view file_name, std::string_view data, platform::FileTime mtime,
                             std::int64_t category_id, const NoteNaming& unique_name) {
    std::string extension = lower_suffix(suffix_after_last_dot_unless_first(file_name));
    std::string content = _decode_note_file(data);
    if (is_web_page(extension)) {
        content = html_to_markdown(content);
        extension = ".md";
    }
    std::string kind;
    if (is_markdown(extension) && holds_only_checklist_lines(content)) {
        kind = store::CHECKLIST;
        content = store::format_checklist(store::parse_checklist(content));
    }
    const std::string name = unique_name(from_filename(stem_before_last_dot_unless_first(file_name)));
    const text::DateTime stamp = import_time_stamp(mtime);
    const std::string stamp_text = text::format_stored_datetime(stamp);

    store::Note note;
    // Both times are given, so the insert trigger stamps neither.
    note.id = store::database().insert(
        INSERT_NOTE, {content, name, category_id, stamp_text, stamp_text,
                      kind.empty() ? store::SqlValue() : store::SqlValue(kind)});
    note.name = name;
    note.content = std::move(content);  // a note's text may be large: the statement had its own copy
    note.parent_id = category_id;
    note.kind = kind;
    note.created_at = store::StoredTime(stamp);
    note.modified_at = store::StoredTime(stamp);
    return note;
}

}  // namespace

store::Note _import_note_file(std::string_view file_name, std::string_view data, platform::FileTime mtime,
                              std::int64_t category_id) {
    store::NameNumbering numbering = store::NameNumbering::of_stored_names();
    return _import_note_file(file_name, data, mtime, category_id, numbering);
}

store::Note _import_note_file(std::string_view file_name, std::string_view data, platform::FileTime mtime,
                              std::int64_t category_id, store::NameNumbering& numbering) {
    return import_note_file(file_name, data, mtime, category_id, [&](const std::string& name) {
        return numbering.unique(name, [&](const std::string& candidate) {
            return store::check_note_exists(candidate, category_id);
        });
    });
}

ImportResult import_notes(const fs::path& source, std::int64_t parent_id) {
    std::error_code ec;
    const bool is_zip = fs::is_regular_file(source, ec);
    store::hooks().emit(store::events::BEFORE_IMPORT, {{"source", source}, {"parent_id", parent_id}});

    ImportResult result;
    store::database().atomic([&] {
        const std::string source_name = last_path_component(source);
        const std::string top_file_name = is_zip ? stem_before_last_dot_unless_first(source_name) : source_name;
        NamesByDirectory names;
        result.category = create_directory(top_file_name, parent_id, names);
        DirectoryMap directories(result.category.id, names);

        const std::unique_ptr<EntryListing> listing = is_zip ? _zip_entries(source) : _folder_entries(source);
        while (std::optional<ImportEntry> entry = listing->next()) {
            if (entry->kind == EntryKind::directory) {
                directories.directory_of(entry->parts, entry->parts.size());
                continue;
            }
            const std::string& file_name = entry->parts.back();
            if (entry->kind == EntryKind::other ||
                !is_note_file_type(lower_suffix(suffix_after_last_dot_unless_first(file_name)))) {
                result.skipped.push_back(joined(entry->parts));
                continue;
            }
            const std::string data = entry->read();
            const std::int64_t directory = directories.directory_of(entry->parts, entry->parts.size() - 1);
            store::DirectoryNames& taken = names.notes(directory);
            const store::Note note = import_note_file(file_name, data, entry->mtime, directory,
                                                      [&](const std::string& name) { return taken.unique(name); });
            taken.add(note.name);
            ++result.count;
        }
    });

    store::hooks().emit(store::events::CATEGORY_CREATED, {{"category", result.category}});
    return result;
}

}  // namespace pagewell::exchange
