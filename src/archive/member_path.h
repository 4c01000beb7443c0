#pragma once

// Where a zip member lands when the update installer unpacks it into its staging folder. The
// archive comes from outside: whatever its names say, the result is a path of plain names below
// the staging folder, valid on Windows. The update's download checks its archive by the same rule,
// so that it never hands over an archive the installer would refuse.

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

// The parts for a member about to be unpacked: a folder member (is_folder_name) may have none, a
// file member must have some. Throws std::runtime_error ("Cannot extract '<name>': its name holds
// no file name") otherwise.
std::vector<std::string> staged_member_parts(std::string_view member_name);

}  // namespace pagewell::archive
