#include "updates/archive_check.h"

#include "archive/member_path.h"
#include "archive/zip_archive.h"
#include "archive/zip_layout.h"
#include "service/download_errors.h"
#include "text/quote.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::updates {

bool has_zip_end_record(const std::filesystem::path& path) {
    try {
        return !archive::end_record_offsets(archive::FileBytes(path)).empty();
    } catch (const std::runtime_error&) {
        return false;  // missing or unreadable
    }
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
