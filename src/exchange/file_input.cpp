/*
 * Reads one import file whole and supplies the checks and names for imported paths.
 * read_regular_file goes from status to size to content, each refusal leaving through cannot_read
 * as a std::runtime_error that names the path. The depth check hands its refusal back as text
 * instead, so its caller decides how to fail.
 */
#include "exchange/import_entries.h"

#include "platform/platform.h"
#include "text/quote.h"
#include "text/unicode.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannot_read(const fs::path& path, const std::string& reason) {
    throw std::runtime_error("Cannot read " + text::quoted_literal(platform::path_to_utf8(path)) + ": " + reason);
}

// The callers zero errno before the stream call, so a code left by earlier work is not reported.
std::string errno_reason() {
    const int code = errno != 0 ? errno : EIO;
    return std::generic_category().message(code);
}

}  // namespace

std::string read_regular_file(const fs::path& path) {
    std::error_code ec;
    // Only a regular file is opened: opening a pipe or a device could block or never end.
    const fs::file_status status = fs::status(path, ec);
    if (ec) cannot_read(path, ec.message());
    if (!fs::is_regular_file(status)) cannot_read(path, "not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) cannot_read(path, ec.message());
    if (size > MAX_NOTE_FILE_BYTES) cannot_read(path, "larger than the import's limit of 64 MiB");

    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) cannot_read(path, errno_reason());
    std::string data;
    data.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    // The file may have grown since its size was taken; the limit holds for what is read.
    while (in) {
        errno = 0;
        in.read(buffer, sizeof buffer);
        if (in.bad()) cannot_read(path, errno_reason());
        // The last read usually comes up short and sets the fail bit, yet its bytes count: they
        // are appended before the loop tests the stream.
        data.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (data.size() > MAX_NOTE_FILE_BYTES) cannot_read(path, "larger than the import's limit of 64 MiB");
    }
    return data;
}

std::optional<std::string> folder_depth_refusal(EntryKind kind, const std::vector<std::string>& parts) {
    // A file's own name is no folder: a/b.txt has depth 1, the directory a/b depth 2. A file's
    // parts must not be empty, or the subtraction wraps.
    const std::size_t depth = kind == EntryKind::directory ? parts.size() : parts.size() - 1;
    if (depth <= MAX_FOLDER_DEPTH) return std::nullopt;
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    return std::string(kind == EntryKind::directory ? "the folder " : "the file ") + text::quoted_literal(path) +
           " lies more than " + std::to_string(MAX_FOLDER_DEPTH) + " folders deep";
}

std::string last_path_component(const fs::path& path) {
    // A trailing separator leaves the filename empty, so "Plans/" steps up to "Plans"; a bare root
    // ends the loop and gives an empty name.
    fs::path p = path;
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return valid_utf8(platform::path_to_utf8(p.filename()));
}

std::string valid_utf8(std::string_view bytes) { return text::to_utf8(text::to_u32(bytes)); }

}  // namespace pagewell::exchange
