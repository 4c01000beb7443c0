#include "exchange/import_entries.h"

#include "archive/zip_archive.h"

#include "platform/platform.h"
#include "text/quote.h"

#include <zip.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

// The archive, shared by the listing and the readers it hands out; closed when both are done.
class Archive {
public:
    explicit Archive(const fs::path& path) : zip_(path) {
        if (zip_.count() > MAX_ZIP_ENTRIES) fail("more than the import's limit of 100000 entries");
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::int64_t count() const { return zip_.count(); }

    std::string name(std::int64_t index) { return zip_.name(index); }

    platform::FileTime modification_time(std::int64_t index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) fail(zip_strerror(handle()));
        if ((stat.valid & ZIP_STAT_MTIME) == 0) fail("an entry without a date");
        // libzip reads the stored fields as local time, letting the system decide on summer time.
        return platform::FileTime{std::chrono::seconds{static_cast<std::int64_t>(stat.mtime)}};
    }

    std::string read(std::int64_t index, const std::string& entry_name) {
        const auto entry_failed = [&](const std::string& reason) {
            fail("the entry " + text::quoted_literal(entry_name) + " cannot be read: " + reason);
        };
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) entry_failed(zip_strerror(handle()));
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > MAX_NOTE_FILE_BYTES)
            entry_failed("larger than the import's limit of 64 MiB");
        zip_file_t* file = zip_fopen_index(handle(), static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) entry_failed(zip_strerror(handle()));
        std::string data;
        // The stated size, within the limit checked above, spares the copies of a growing string.
        if ((stat.valid & ZIP_STAT_SIZE) != 0) data.reserve(static_cast<std::size_t>(stat.size));
        char buffer[65536];
        // The sizes in the archive may lie; the limits hold for what is really unpacked.
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                const std::string reason = zip_file_strerror(file);
                zip_fclose(file);
                entry_failed(reason);
            }
            if (n == 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            total_read_ += static_cast<std::uint64_t>(n);
            if (data.size() > MAX_NOTE_FILE_BYTES) {
                zip_fclose(file);
                entry_failed("larger than the import's limit of 64 MiB");
            }
            if (total_read_ > MAX_ZIP_TOTAL_BYTES) {
                zip_fclose(file);
                fail("more than the import's limit of 1 GiB of unpacked data");
            }
        }
        const int closed = zip_fclose(file);
        if (closed != 0) entry_failed(archive::zip_error_text(closed));
        return data;
    }

    [[noreturn]] void fail(const std::string& reason) const { zip_.fail(reason); }

private:
    zip_t* handle() const { return zip_.handle(); }

    archive::ZipArchive zip_;
    std::uint64_t total_read_ = 0;
};

// "\" counts as "/"; empty pieces (leading, doubled or trailing separators) are dropped.
std::vector<std::string> name_parts(const std::string& name) {
    std::vector<std::string> parts;
    std::string piece;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!piece.empty()) parts.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) parts.push_back(std::move(piece));
    return parts;
}

// Dot entries ("." and ".." among them) and the resource forks that macOS adds are no content.
bool left_out(const std::vector<std::string>& parts) {
    if (parts.empty()) return true;
    for (const std::string& part : parts)
        if (part.front() == '.' || part == "__MACOSX") return true;
    return false;
}

class ZipEntries final : public EntryListing {
public:
    explicit ZipEntries(fs::path path) : path_(std::move(path)) {}

    std::optional<ImportEntry> next() override {
        if (!archive_) {
            if (finished_) return std::nullopt;
            archive_ = std::make_shared<Archive>(path_);
        }
        while (index_ < archive_->count()) {
            const std::int64_t index = index_++;
            const std::string name = archive_->name(index);
            std::vector<std::string> parts = name_parts(name);
            if (left_out(parts)) continue;
            ImportEntry entry;
            entry.kind = archive::is_folder_name(name) ? EntryKind::directory : EntryKind::file;
            if (const auto refusal = folder_depth_refusal(entry.kind, parts)) archive_->fail(*refusal);
            entry.parts = std::move(parts);
            if (entry.kind == EntryKind::file) {
                entry.mtime = archive_->modification_time(index);
                entry.read = [archive = archive_, index, name] { return archive->read(index, name); };
            }
            return entry;
        }
        // Closed as soon as the last entry has been handed out (readers still hold it until then).
        archive_.reset();
        finished_ = true;
        return std::nullopt;
    }

private:
    fs::path path_;
    std::shared_ptr<Archive> archive_;
    std::int64_t index_ = 0;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<EntryListing> _zip_entries(const fs::path& zip_path) {
    return std::make_unique<ZipEntries>(zip_path);
}

}  // namespace pagewell::exchange
