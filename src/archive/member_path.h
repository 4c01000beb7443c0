#pragma once

// Where a zip member lands when the update installer unpacks it into its staging folder. The
// archive comes from outside: whatever its names say, the result is a path of plain names below
// the staging folder, valid on Windows. The installer's plan (extraction_plan.h) takes each
// member's path from here.

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::archive {

// The parts of the relative path for a member's stored name (UTF-8), on every system alike:
// "/" and "\" both separate; a leading drive ("C:") or network share ("\\server\share") is
// dropped; empty, "." and ".." parts are dropped; in each part the characters : < > | " ? * become
// "_" and trailing full stops and blanks go, dropping parts left empty; a part that Windows would
// take for a device (text::is_windows_device_name) gets "_" in front. May be empty.
std::vector<std::string> staged_path_parts(std::string_view member_name);

}  // namespace pagewell::archive
