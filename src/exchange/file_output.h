#pragma once

// Writing whole files with every failure reported: a short write, a full disk or a failed close
// is an error, not a truncated file.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace pagewell::exchange {

// Creates or replaces the file at `path` with exactly these bytes. Throws
// std::filesystem::filesystem_error when the file cannot be opened, written or closed.
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// A file written piece by piece, its failures reported as write_file_bytes reports them.
class FileWriter {
public:
    // Creates or empties the file.
    explicit FileWriter(const std::filesystem::path& path);
    void write(std::string_view bytes);
    // Flushes and closes; only then is the file complete.
    void close();

private:
    std::filesystem::path path_;
    std::ofstream out_;
};

// Creates the folder at `path`, which must not exist yet; an existing file or folder there is an
// error (already exists), as is a missing parent.
void create_new_folder(const std::filesystem::path& path);

// Whether anything (file, folder, link, even a broken one) stands at `path`. Unreadable counts as
// nothing, so the creation that follows reports the real error.
bool path_taken(const std::filesystem::path& path);

}  // namespace pagewell::exchange
