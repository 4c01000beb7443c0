#pragma once

// Zip archives opened for reading, as both the import and the update installer read them: the
// entries in the order of the central directory, with their names as UTF-8.

#include "archive/zip_layout.h"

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
    // take it for an empty archive. With `stop`, every read of the file, by libzip or by this
    // object, first asks it, and a true answer ends that read with a failure; read_stopped() then
    // says so, and the calls of this object throw ReadingStopped.
    explicit ZipArchive(const std::filesystem::path& path, StopCheck stop = {});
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
    // read as libzip reads it, or when any member of it differs from libzip's in its name, sizes,
    // CRC or compression method.
    std::vector<std::optional<std::string>> unsafe_entries() const;

    // Whether the stop check given at the start has ended a read.
    bool read_stopped() const;
    // The stop check given at the start (may be empty).
    const StopCheck& stop_check() const { return stop_; }

    // Throws the archive's error with `reason`; ReadingStopped instead once the stop check has
    // ended a read.
    [[noreturn]] void fail(const std::string& reason) const;

private:
    std::filesystem::path path_;
    std::string path_text_;
    StopCheck stop_;
    // Set by the file's reader when the stop check ended a read; shared with it, since libzip
    // owns the reader.
    std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);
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
