#pragma once

// Writing whole files with every failure reported: a short write, a full disk or a failed close
// is an error, not a truncated file.

#include <filesystem>
#include <string_view>

namespace pagewell::exchange {

// Creates or replaces the file at `path` with exactly these bytes. Throws
// std::filesystem::filesystem_error when the file cannot be opened, written or closed.
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// The error of a failed open, write or close of the file at `path`, taken from errno right after
// the failing call (an I/O error when errno says nothing), with `what` as its text.
std::filesystem::filesystem_error file_error(const char* what, const std::filesystem::path& path);

// Creates the folder at `path`, which must not exist yet; an existing file or folder there is an
// error (already exists), as is a missing parent.
void create_new_folder(const std::filesystem::path& path);

// Whether anything (file, folder, link, even a broken one) stands at `path`. Unreadable counts as
// nothing, so the creation that follows reports the real error.
bool path_taken(const std::filesystem::path& path);

}  // namespace pagewell::exchange
