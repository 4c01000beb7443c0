#include "updates/archive_check.h"

#include "archive/extraction_plan.h"
#include "archive/zip_archive.h"
#include "archive/zip_layout.h"
#include "service/download_errors.h"
#include "text/quote.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace pagewell::updates {

namespace {

// Reads the file member through, so that libzip compares its CRC once the last byte is read.
void read_through(const archive::ZipArchive& zip, std::size_t index, const std::string& name) {
    const auto failed = [&](const std::string& reason) {
        if (zip.read_stopped())
            throw archive::ReadingStopped();
        throw service::IncompleteDownloadError("Cannot read " + text::quoted_literal(name) + " of the archive: " + reason);
    };
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> member(
        zip_fopen_index(zip.handle(), static_cast<zip_uint64_t>(index), 0), zip_fclose);
    if (!member)
        failed(zip_strerror(zip.handle()));
    // Each piece is unpacked from few reads of the file, each of which asks the stop check too.
    std::array<char, 65536> buffer;
    for (zip_int64_t n; (n = zip_fread(member.get(), buffer.data(), buffer.size())) != 0;) {
        if (n < 0)
            failed(zip_file_strerror(member.get()));
        if (zip.stop_check() && zip.stop_check()())
            throw archive::ReadingStopped();
    }
}

}  // namespace

bool has_zip_end_record(const std::filesystem::path& path) {
    try {
        return !archive::end_record_offsets(archive::FileBytes(path)).empty();
    } catch (const std::runtime_error&) {
        return false;  // missing or unreadable
    }
}

bool check_zip_members(const std::filesystem::path& path, const std::function<bool()>& stop) {
    try {
        const archive::ZipArchive zip(path, stop);
        const archive::ExtractionPlan plan = archive::plan_extraction(zip);
        for (const archive::PlannedMember& member : plan.members)
            if (member.failure)
                throw service::IncompleteDownloadError(*member.failure);
        if (plan.clash)
            throw service::IncompleteDownloadError(*plan.clash);
        // The installer would find nothing to install and end with the program stopped.
        if (plan.files == 0)
            throw service::IncompleteDownloadError("The archive holds no file to install");
        for (std::size_t index = 0; index < plan.members.size(); ++index)
            if (!plan.members[index].folder)
                read_through(zip, index, plan.members[index].name);
        return true;
    } catch (const archive::ReadingStopped&) {
        return false;
    } catch (const service::IncompleteDownloadError&) {
        throw;
    } catch (const std::exception& error) {
        throw service::IncompleteDownloadError(error.what());
    }
}

}  // namespace pagewell::updates
