#include "updates/archive_check.h"

#include "archive/member_path.h"
#include "archive/zip_archive.h"
#include "service/download_errors.h"
#include "text/quote.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::updates {

namespace {

constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t LONGEST_COMMENT = 65535;
constexpr char END_RECORD_SIGNATURE[] = {'P', 'K', '\x05', '\x06'};

}  // namespace

bool has_zip_end_record(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < static_cast<std::streamoff>(END_RECORD_SIZE))
        return false;
    // The record is the last thing in the file but for a comment of at most 65535 bytes.
    const std::streamoff tail = std::min<std::streamoff>(size, END_RECORD_SIZE + LONGEST_COMMENT);
    std::vector<char> bytes(static_cast<std::size_t>(tail));
    file.seekg(size - tail);
    if (!file.read(bytes.data(), tail))
        return false;
    const auto last_start = bytes.end() - static_cast<std::ptrdiff_t>(END_RECORD_SIZE);
    const auto found = std::find_end(bytes.begin(), last_start + sizeof(END_RECORD_SIGNATURE),
                                     std::begin(END_RECORD_SIGNATURE), std::end(END_RECORD_SIGNATURE));
    return found != last_start + sizeof(END_RECORD_SIGNATURE);
}

void check_zip_members(const std::filesystem::path& path) {
    try {
        const archive::ZipArchive zip(path);
        // The installer would find nothing to install and end with the program stopped.
        if (zip.count() == 0)
            throw service::IncompleteDownloadError("The archive holds no member");
        const std::vector<std::optional<std::string>> unsafe = zip.unsafe_entries();
        std::array<char, 65536> buffer;
        for (std::int64_t index = 0; index < zip.count(); ++index) {
            const std::string name = zip.name(index);
            // The installer refuses these members by the same rules.
            archive::staged_member_parts(name);
            if (const std::optional<std::string>& why = unsafe[static_cast<std::size_t>(index)])
                throw service::IncompleteDownloadError("Cannot extract " + text::quoted_literal(name) + ": " + *why);
            std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> member(
                zip_fopen_index(zip.handle(), static_cast<zip_uint64_t>(index), 0), zip_fclose);
            if (!member)
                throw service::IncompleteDownloadError("Cannot read " + text::quoted_literal(name) + " of the archive: " +
                                                       zip_strerror(zip.handle()));
            // libzip compares the CRC once the last byte has been read.
            for (zip_int64_t n; (n = zip_fread(member.get(), buffer.data(), buffer.size())) != 0;) {
                if (n < 0)
                    throw service::IncompleteDownloadError("Cannot read " + text::quoted_literal(name) +
                                                           " of the archive: " + zip_file_strerror(member.get()));
            }
        }
    } catch (const service::IncompleteDownloadError&) {
        throw;
    } catch (const std::exception& error) {
        throw service::IncompleteDownloadError(error.what());
    }
}

}  // namespace pagewell::updates
