#include "exchange/import_entries.h"

#include "platform/platform.h"
#include "text/quote.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <system_error>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::string raw_name;  // as the file system gives it, for the sort order
    fs::path path;
    EntryKind kind;
};

struct FolderListing {
    std::vector<Listed> files;       // files and other non-folders
    std::vector<Listed> subfolders;
};

bool is_hidden(const std::string& raw_name) { return !raw_name.empty() && raw_name.front() == '.'; }

// The visible entries of one folder, each list in ascending order of character codes; none when
// the folder cannot be listed, with the reason in `error`.
std::optional<FolderListing> list_folder(const fs::path& folder, std::error_code& error) {
    FolderListing listing;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        std::string raw_name = platform::path_to_utf8(it->path().filename());
        if (is_hidden(raw_name)) continue;
        std::error_code status_error;
        const fs::file_status status = it->symlink_status(status_error);
        EntryKind kind = EntryKind::file;
        if (status_error) {
            // Gone since it was listed: reading it fails the import, as for any vanished file.
            kind = EntryKind::file;
        } else if (fs::is_directory(status)) {
            listing.subfolders.push_back({std::move(raw_name), it->path(), EntryKind::directory});
            continue;
        } else if (fs::is_symlink(status)) {
            std::error_code target_error;
            // A link to a folder is not followed and does not appear; any other link is not read.
            if (fs::is_directory(fs::status(it->path(), target_error))) continue;
            kind = EntryKind::other;
        } else if (!fs::is_regular_file(status)) {
            kind = EntryKind::other;
        }
        listing.files.push_back({std::move(raw_name), it->path(), kind});
    }
    if (error) return std::nullopt;
    const auto by_name = [](const Listed& a, const Listed& b) { return a.raw_name < b.raw_name; };
    std::sort(listing.files.begin(), listing.files.end(), by_name);
    std::sort(listing.subfolders.begin(), listing.subfolders.end(), by_name);
    return listing;
}

class FolderEntries final : public EntryListing {
public:
    explicit FolderEntries(fs::path folder) : source_(folder) { to_visit_.push_back({std::move(folder), {}}); }

    std::optional<ImportEntry> next() override {
        while (ready_.empty()) {
            if (to_visit_.empty()) return std::nullopt;
            visit_next_folder();
        }
        Pending pending = std::move(ready_.front());
        ready_.pop_front();
        ImportEntry entry;
        entry.kind = pending.kind;
        entry.parts = std::move(pending.parts);
        if (entry.kind == EntryKind::file) {
            // Taken now, as the entry is produced: a file that vanished fails here.
            entry.mtime = platform::file_modification_time(pending.path);
            entry.read = [path = std::move(pending.path)] { return read_regular_file(path); };
        }
        return entry;
    }

private:
    struct Folder {
        fs::path path;
        std::vector<std::string> parts;  // empty for the source
    };
    struct Pending {
        EntryKind kind;
        fs::path path;
        std::vector<std::string> parts;
    };

    void visit_next_folder() {
        Folder folder = std::move(to_visit_.back());
        to_visit_.pop_back();
        const bool is_source = folder.parts.empty();
        if (const auto refusal = folder_depth_refusal(EntryKind::directory, folder.parts))
            throw std::runtime_error("Cannot read the folder " + text::quoted_literal(platform::path_to_utf8(source_)) +
                                     ": " + *refusal);
        std::error_code error;
        std::optional<FolderListing> listing = list_folder(folder.path, error);
        if (!listing) {
            if (is_source) {
                throw std::runtime_error("Cannot read the folder " +
                                         text::quoted_literal(platform::path_to_utf8(folder.path)) + ": " +
                                         error.message());
            }
            return;  // an unreadable subfolder is passed over
        }
        if (!is_source) ready_.push_back({EntryKind::directory, folder.path, folder.parts});
        for (Listed& file : listing->files) {
            std::vector<std::string> parts = folder.parts;
            parts.push_back(valid_utf8(file.raw_name));
            ready_.push_back({file.kind, std::move(file.path), std::move(parts)});
        }
        // Pushed last to first, so the first subfolder's subtree comes out first.
        for (auto it = listing->subfolders.rbegin(); it != listing->subfolders.rend(); ++it) {
            std::vector<std::string> parts = folder.parts;
            parts.push_back(valid_utf8(it->raw_name));
            to_visit_.push_back({std::move(it->path), std::move(parts)});
        }
    }

    fs::path source_;
    std::vector<Folder> to_visit_;  // a stack: the walk goes deep without recursion
    std::deque<Pending> ready_;
};

}  // namespace

std::unique_ptr<EntryListing> _folder_entries(const fs::path& folder) {
    return std::make_unique<FolderEntries>(folder);
}

}  // namespace pagewell::exchange
