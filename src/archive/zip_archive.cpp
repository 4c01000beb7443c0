#include "archive/zip_archive.h"

#include "archive/zip_layout.h"

#include "platform/platform.h"
#include "text/quote.h"
#include "text/unicode.h"

#include <stdexcept>
#include <system_error>

namespace pagewell::archive {

namespace fs = std::filesystem;

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

ZipArchive::ZipArchive(const fs::path& path) : path_(path), path_text_(platform::path_to_utf8(path)) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec)
        fail(zip_error_text(ZIP_ER_NOZIP));
    int code = 0;
    // libzip takes the name as UTF-8 on Windows too.
    archive_.reset(zip_open(path_text_.c_str(), ZIP_RDONLY, &code));
    if (!archive_)
        fail(zip_error_text(code));
    count_ = zip_get_num_entries(handle(), 0);
    if (count_ < 0)
        fail(zip_strerror(handle()));
}

std::string ZipArchive::name(std::int64_t index) const {
    // Strict: code page 437 unless flagged UTF-8, never a guess from the bytes.
    const char* name = zip_get_name(handle(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_STRICT);
    if (name == nullptr)
        fail(zip_strerror(handle()));
    return text::to_utf8(text::to_u32(name));
}

std::vector<std::optional<std::string>> ZipArchive::unsafe_entries() const {
    std::vector<MemberExtent> extents;
    try {
        extents = read_member_extents(FileBytes(path_));
    } catch (const std::exception& error) {
        fail(error.what());
    }
    // Both readers must see the same entries, or the check would pass what libzip then unpacks.
    if (static_cast<std::int64_t>(extents.size()) != count_)
        fail("its central directory lists " + std::to_string(extents.size()) + " members, not " + std::to_string(count_));
    for (std::size_t index = 0; index < extents.size(); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle(), index, 0, &stat) != 0)
            fail(zip_strerror(handle()));
        if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 && stat.comp_size != extents[index].compressed_size)
            fail("its central directory cannot be read consistently");
    }
    const std::vector<bool> overlapping = overlapping_members(extents);
    std::vector<std::optional<std::string>> unsafe(extents.size());
    for (std::size_t index = 0; index < extents.size(); ++index) {
        if (extents[index].fault)
            unsafe[index] = extents[index].fault;
        else if (overlapping[index])
            unsafe[index] = "its data overlaps another member's";
    }
    return unsafe;
}

void ZipArchive::fail(const std::string& reason) const {
    throw std::runtime_error("Cannot read the zip file " + text::quoted_literal(path_text_) + ": " + reason);
}

bool is_folder_name(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace pagewell::archive
