#pragma once

// Text that crosses the program's edge in the system's own encodings: its command line, files that
// other programs read in the ANSI code page, and whether two paths name one file. Part of the
// portable layer (platform.h includes it).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::platform {

// The program's arguments as UTF-8, its own name first. On Windows they are read from the wide
// command line (main's argv went through the ANSI code page); elsewhere argv is taken as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// UTF-8 text in the system's ANSI code page on Windows, a character it lacks written as "?";
// unchanged elsewhere.
std::string to_ansi_code_page(std::string_view utf8);

// Whether both paths exist and name the same file or folder (links followed, letter case and
// short names of Windows included).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pagewell::platform
