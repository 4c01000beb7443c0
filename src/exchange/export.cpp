#include "exchange/export.h"

#include "exchange/file_output.h"
#include "exchange/filenames.h"
#include "exchange/zip_writer.h"
#include "store/names.h"
#include "text/case.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

// The names given in one folder of the export. Windows does not tell "Straße" from "STRASSE", so
// they are compared after full case folding; the suffix goes between stem and extension:
// "Plan (2).txt".
class FolderNames {
public:
    std::string unique(const std::string& stem, const std::string& extension) {
        // Stems of one case folding share their count: folding goes character by character, so
        // their numbered names fold alike too.
        store::NameNumbering& numbering =
            numbering_.try_emplace(extension, [](const std::string& name) { return text::casefold(name); }).first->second;
        const std::string name = numbering.unique(stem, [&](const std::string& candidate) {
            return used_.contains(text::casefold(candidate + extension));
        }) + extension;
        used_.insert(text::casefold(name));
        return name;
    }

private:
    std::unordered_set<std::string> used_;                    // case-folded names given here
    std::unordered_map<std::string, store::NameNumbering> numbering_;  // by extension
};

// Depth first with a stack of its own rather than the call stack, so that a store nested however
// deep is exported on any thread. Each frame is a folder being written: its names so far and the
// subdirectories still to walk. A directory is entered once: one met again below itself (a cycle
// of parent links) gives no entry.
void walk_directory(const DirectoryTree& tree, std::int64_t category_id, const ExportVisitor& visit) {
    struct Folder {
        FolderNames names;
        std::vector<store::Category> subdirectories;
        std::size_t next = 0;
    };
    std::vector<Folder> open;
    std::vector<std::string> path;  // below the exported directory: one part for each open folder but the first
    std::unordered_set<std::int64_t> entered;
    const auto enter = [&](std::int64_t id) {
        entered.insert(id);
        open.emplace_back();
        Folder& folder = open.back();
        for (const store::Note& note : tree.notes(id)) {
            path.push_back(folder.names.unique(to_filename(note.name), note_file_extension(note)));
            visit(path, &note);
            path.pop_back();
        }
        folder.subdirectories = tree.subdirectories(id);
    };

    enter(category_id);
    while (!open.empty()) {
        Folder& folder = open.back();
        if (folder.next == folder.subdirectories.size()) {
            open.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const store::Category& sub = folder.subdirectories[folder.next++];
        if (entered.contains(sub.id)) continue;
        path.push_back(folder.names.unique(to_filename(sub.name), ""));
        visit(path, nullptr);
        enter(sub.id);
    }
}

fs::path join(const fs::path& folder, const std::vector<std::string>& parts) {
    fs::path p = folder;
    for (const std::string& part : parts) p /= platform::path_from_utf8(part);
    return p;
}

std::string join_entry_name(const std::vector<std::string>& parts) {
    std::string name;
    for (const std::string& part : parts) {
        if (!name.empty()) name += '/';
        name += part;
    }
    return name;
}

// A name beside the target that no other writer uses: the target's own name, a random tag and
// ".tmp", so a failed export leaves nothing that could be taken for the archive.
fs::path temporary_beside(const fs::path& target) {
    static constexpr char hex[] = "0123456789abcdef";
    for (;;) {
        std::string tag;
        for (std::uint8_t b : platform::secure_random_bytes(6)) {
            tag.push_back(hex[b >> 4]);
            tag.push_back(hex[b & 0x0F]);
        }
        fs::path candidate = target;
        candidate.replace_filename(platform::path_from_utf8(platform::path_to_utf8(target.filename()) + "." + tag + ".tmp"));
        if (!path_taken(candidate)) return candidate;
    }
}

// The local time of a zip entry. A time so far outside the years a zip can hold (1980 to 2107)
// that no zone's offset brings it inside is passed on as it is, for the writer to put at the
// nearest end, without asking the time-zone rules about distant years.
text::DateTime zip_entry_time(const std::optional<text::DateTime>& utc) {
    if (!utc) return platform::now_local();
    if (utc->year < 1979 || utc->year > 2108) return *utc;
    return platform::utc_to_local(*utc);
}

}  // namespace

void walk_export(const DirectoryTree& tree, std::int64_t category_id, const ExportVisitor& visit) {
    walk_directory(tree, category_id, [&](const std::vector<std::string>& parts, const store::Note* note) {
        if (note == nullptr || !tree.content) {
            visit(parts, note);
            return;
        }
        store::Note with_content = *note;
        with_content.content = tree.content(note->id);
        visit(parts, &with_content);
    });
}

std::optional<text::DateTime> note_modification_time(const store::Note& note) {
    // A stored value that is not a date-time gives the note no time rather than failing the
    // whole export over one odd row.
    if (!note.modified_at) return std::nullopt;
    if (const auto* dt = std::get_if<text::DateTime>(&*note.modified_at)) return *dt;
    return std::nullopt;
}

void write_note_file(const fs::path& path, const store::Note& note) {
    write_file_bytes(path, note.content);
    if (const auto modified = note_modification_time(note)) {
        const platform::FileTime t = platform::to_file_time(*modified);
        platform::set_file_times(path, t, t);
    }
}

FolderExport export_to_folder(const DirectoryTree& tree, std::int64_t category_id, const fs::path& parent_folder) {
    const std::string stem = to_filename(export_name(tree, category_id));
    FolderExport result;
    result.folder = parent_folder / platform::path_from_utf8(store::_unique_name(stem, [&](const std::string& candidate) {
                        return path_taken(parent_folder / platform::path_from_utf8(candidate));
                    }));
    create_new_folder(result.folder);

    walk_export(tree, category_id, [&](const std::vector<std::string>& parts, const store::Note* note) {
        const fs::path p = join(result.folder, parts);
        if (note == nullptr) {
            create_new_folder(p);
        } else {
            write_note_file(p, *note);
            ++result.notes;
        }
    });
    return result;
}

std::size_t export_to_zip(const DirectoryTree& tree, std::int64_t category_id, const fs::path& zip_path) {
    // The temporary file is made first, so a target that cannot be written fails before the walk.
    const fs::path temporary = temporary_beside(zip_path);
    write_file_bytes(temporary, {});
    try {
        ZipWriter zip(temporary);
        std::size_t count = 0;
        // Names first, in the walk's order; each note's content is read only when the archive is
        // written, one note at a time.
        walk_directory(tree, category_id, [&](const std::vector<std::string>& parts, const store::Note* note) {
            const std::string name = join_entry_name(parts);
            if (note == nullptr) {
                zip.add_directory(name);
                return;
            }
            const text::DateTime time = zip_entry_time(note_modification_time(*note));
            if (tree.content)
                zip.add_file(name, [content = tree.content, id = note->id] { return content(id); }, time);
            else
                zip.add_file(name, note->content, time);
            ++count;
        });
        zip.finish();
        fs::rename(temporary, zip_path);
        return count;
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

}  // namespace pagewell::exchange
