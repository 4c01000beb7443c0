#pragma once

// Whether a downloaded update archive can be installed, tested before the program hands it over:
// once this program has ended, nobody would be left to report an archive that the installer
// cannot extract.

#include <filesystem>
#include <functional>

namespace pagewell::updates {

// Whether the file is a zip archive: it can be read and ends with the zip format's end record
// (an archive comment after it allowed). A missing or unreadable file is none.
bool has_zip_end_record(const std::filesystem::path& path);

// Whether the installer would install the archive, by the installer's own extraction plan: libzip
// and the installer read one central directory alike, no member fails (a name without a file
// name, data that overlaps another member's or lies outside the file), no file and folder need
// one path, at least one file counts as installed, and every file reads in full with the right
// CRC. Throws service::IncompleteDownloadError naming the first member (or the archive) that
// fails. `stop` is asked between members and at least every 64 KiB read or unpacked within one;
// when it says so, the check ends at once and returns false. True when the archive passed.
bool check_zip_members(const std::filesystem::path& path, const std::function<bool()>& stop = {});

}  // namespace pagewell::updates
