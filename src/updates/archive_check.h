#pragma once

// Whether a downloaded update archive can be installed, tested before the program hands it over:
// once this program has ended, nobody would be left to report an archive that the installer
// cannot extract.

#include <filesystem>

namespace pagewell::updates {

// Whether the file is a zip archive: it can be read and ends with the zip format's end record
// (an archive comment after it allowed). A missing or unreadable file is none.
bool has_zip_end_record(const std::filesystem::path& path);

// Whether the installer can unpack the archive: it has members, each named so that the installer
// finds a file name in it, none whose data overlaps another's, and each reads in full with the
// right CRC. Throws service::IncompleteDownloadError naming the first member (or the archive)
// that fails.
void check_zip_members(const std::filesystem::path& path);

}  // namespace pagewell::updates
