#pragma once

// Zip archives opened for reading, as both the import and the update installer read them: the
// entries in the order of the central directory, with their names as UTF-8.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

namespace pagewell::archive {

class ZipArchive {
public:
    // Throws std::runtime_error ("Cannot read the zip file '<path>': <reason>") when the file is
    // missing, unreadable or not a zip archive. An empty file is not one, although libzip would
    // take it for an empty archive.
    explicit ZipArchive(const std::filesystem::path& path);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    std::int64_t count() const { return count_; }

    // The entry's name as UTF-8: the stored bytes when the entry is flagged UTF-8, else decoded
    // from code page 437. Ill-formed UTF-8 becomes U+FFFD.
    std::string name(std::int64_t index) const;

    // For reading entries; valid while this object lives.
    zip_t* handle() const { return archive_.get(); }

    // For each entry, in order, why its data must not be unpacked, or nothing: it shares bytes with
    // another entry's (text "its data overlaps another member's"), or it cannot be placed in the
    // file. Throws std::runtime_error (as the constructor) when the central directory cannot be
    // read by the format's layout or does not match the one libzip read.
    std::vector<std::optional<std::string>> unsafe_entries() const;

    // Throws the archive's error with `reason`.
    [[noreturn]] void fail(const std::string& reason) const;

private:
    std::filesystem::path path_;
    std::string path_text_;
    // Discarded, not closed: a read-only archive has nothing to write back.
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive_{nullptr, zip_discard};
    std::int64_t count_ = 0;
};

// libzip's text for one of its error codes.
std::string zip_error_text(int code);

// Whether an entry's stored name marks a folder: it ends in "/", or in "\" as some Windows
// programs write it.
bool is_folder_name(std::string_view name);

}  // namespace pagewell::archive
