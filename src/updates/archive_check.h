#pragma once

// Whether a downloaded update archive can be installed, tested before the program hands it over:
// once this program has ended, nobody would be left to report an archive that the installer
// cannot extract.

#include <filesystem>

namespace pagewell::updates {

// Whether the file is a zip archive: it can be read and ends with the zip format's end record
// (an archive comment after it allowed). A missing or unreadable file is none.
bool has_zip_end_record(const std::filesystem::path& path);

// Reads every member in full, which checks its CRC. Throws service::IncompleteDownloadError naming
// the first member (or the archive) that cannot be read.
void check_zip_members(const std::filesystem::path& path);

}  // namespace pagewell::updates
