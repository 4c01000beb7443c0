#pragma once

// Where a zip member lands in the staging folder. The archive comes from outside: whatever its
// names say, the result is a path of plain names below the staging folder, valid on Windows.

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::installer {

// The parts of the relative path for a member's stored name (UTF-8), on every system alike:
// "/" and "\" both separate; a leading drive ("C:") or network share ("\\server\share") is
// dropped; empty, "." and ".." parts are dropped; in each part the characters : < > | " ? * become
// "_" and trailing full stops and blanks go, dropping parts left empty; a part whose name before
// its first full stop is a Windows device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any
// letter case) gets "_" in front. May be empty.
std::vector<std::string> staged_path_parts(std::string_view member_name);

}  // namespace pagewell::installer
