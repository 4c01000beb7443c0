#pragma once

// The staging folder ("tmp" in the program folder) and the unpacking of the downloaded archives
// into it.

#include "installer/install_log.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::installer {

// Removes whatever an earlier install left at `extractDir` and creates it empty. A file or link
// standing where the folder should be is not removed: that fails. Returns whether the folder now
// exists and is empty. Never fails itself.
bool cleanExtractDirectory(InstallLog& log, const std::filesystem::path& extractDir);

// Unpacks every entry of `tempPath` (names beginning with "." left out) as a zip archive into
// `extractDir`, deleting each archive once read through. Each member gets three attempts, 0.5 s
// apart. Returns the message of each member given up and of each archive that failed as a whole,
// in order. Throws only when `extractDir` cannot be created.
std::vector<std::string> extractArchives(InstallLog& log, const std::filesystem::path& tempPath,
                                         const std::filesystem::path& extractDir);

// Whether the folder holds any entry whose name does not begin with ".".
bool holdsVisibleEntries(const std::filesystem::path& folder);

}  // namespace pagewell::installer
