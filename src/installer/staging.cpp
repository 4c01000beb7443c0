#include "installer/staging.h"

#include "archive/zip_archive.h"
#include "installer/member_path.h"
#include "platform/platform.h"
#include "text/quote.h"

#include <chrono>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace pagewell::installer {

namespace fs = std::filesystem;

namespace {

constexpr int MEMBER_ATTEMPTS = 3;
constexpr auto PAUSE_AFTER_FAILED_ATTEMPT = std::chrono::milliseconds{500};

bool hidden_name(const fs::path& entry) {
    const std::string name = platform::path_to_utf8(entry.filename());
    return !name.empty() && name.front() == '.';
}

// The target below `extractDir`, or an error when the name leaves nothing to write.
fs::path member_target(const fs::path& extractDir, const std::string& name, bool folder) {
    fs::path target = extractDir;
    const std::vector<std::string> parts = staged_path_parts(name);
    if (parts.empty() && !folder)
        throw std::runtime_error("Cannot extract " + text::quoted_literal(name) + ": its name holds no file name");
    for (const std::string& part : parts)
        target /= platform::path_from_utf8(part);
    // The parts are plain names, so this holds by construction; it is checked all the same.
    const fs::path inside = target.lexically_normal().lexically_relative(extractDir.lexically_normal());
    if (inside.is_absolute() || (!inside.empty() && *inside.begin() == ".."))
        throw std::runtime_error("Cannot extract " + text::quoted_literal(name) + ": it would land outside " +
                                 text::quoted_literal(platform::path_to_utf8(extractDir)));
    return target;
}

// The permissions a POSIX system gives the file: only whether it can be run is taken from the
// archive, so that a restarted program can start.
fs::perms file_permissions(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    const bool executable = zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
                            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0;
    return executable ? fs::perms(0755) : fs::perms(0644);
}

class MemberFile {
public:
    MemberFile(zip_t* zip, zip_uint64_t index, const std::string& name) : name_(name) {
        file_ = zip_fopen_index(zip, index, 0);
        if (!file_)
            fail(zip_strerror(zip));
    }
    ~MemberFile() {
        if (file_)
            zip_fclose(file_);
    }
    MemberFile(const MemberFile&) = delete;
    MemberFile& operator=(const MemberFile&) = delete;

    // Reads on; 0 at the end. The CRC is checked when the last byte has been read.
    std::size_t read(char* buffer, std::size_t size) {
        const zip_int64_t n = zip_fread(file_, buffer, size);
        if (n < 0)
            fail(zip_file_strerror(file_));
        return static_cast<std::size_t>(n);
    }

    [[noreturn]] void fail(const std::string& reason) const {
        throw std::runtime_error("Cannot extract " + text::quoted_literal(name_) + ": " + reason);
    }

private:
    zip_file_t* file_ = nullptr;
    std::string name_;
};

void write_failed(const char* what, const fs::path& target) {
    throw fs::filesystem_error(what, target, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

void extract_member(zip_t* zip, zip_uint64_t index, const std::string& name, const fs::path& extractDir) {
    const bool folder = archive::is_folder_name(name);
    const fs::path target = member_target(extractDir, name, folder);
    if (folder) {
        fs::create_directories(target);
        return;
    }
    fs::create_directories(target.parent_path());
    MemberFile member(zip, index, name);
    errno = 0;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        write_failed("cannot create the file", target);
    char buffer[65536];
    while (const std::size_t n = member.read(buffer, sizeof buffer)) {
        errno = 0;
        out.write(buffer, static_cast<std::streamsize>(n));
        if (!out)
            write_failed("cannot write the file", target);
    }
    errno = 0;
    out.close();
    if (!out)
        write_failed("cannot write the file", target);
    if constexpr (!platform::is_windows)
        fs::permissions(target, file_permissions(zip, index), fs::perm_options::replace);
}

// Three attempts; the wait follows every failed one, the last too.
void extract_with_retries(InstallLog& log, zip_t* zip, zip_uint64_t index, const std::string& name,
                          const fs::path& extractDir, std::vector<std::string>& errors) {
    std::string lastError;
    for (int attempt = 0; attempt < MEMBER_ATTEMPTS; ++attempt) {
        try {
            extract_member(zip, index, name, extractDir);
            return;
        } catch (const std::exception& e) {
            lastError = e.what();
            log.error("Error extracting " + name, std::current_exception());
        }
        std::this_thread::sleep_for(PAUSE_AFTER_FAILED_ATTEMPT);
    }
    errors.push_back(lastError);
    log.error("Giving up on " + name);
}

void extract_archive(InstallLog& log, const fs::path& archivePath, const fs::path& extractDir,
                     std::vector<std::string>& errors) {
    {
        const archive::ZipArchive zip(archivePath);
        for (std::int64_t index = 0; index < zip.count(); ++index) {
            const std::string name = zip.name(index);
            extract_with_retries(log, zip.handle(), static_cast<zip_uint64_t>(index), name, extractDir, errors);
        }
    }
    fs::remove(archivePath);
}

}  // namespace

bool cleanExtractDirectory(InstallLog& log, const fs::path& extractDir) {
    try {
        const fs::file_status status = fs::symlink_status(extractDir);
        if (fs::exists(status)) {
            if (!fs::is_directory(status))
                throw fs::filesystem_error("not a folder", extractDir, std::make_error_code(std::errc::not_a_directory));
            if (!platform::remove_tree(extractDir))
                throw fs::filesystem_error("cannot remove everything in the folder", extractDir,
                                           std::make_error_code(std::errc::directory_not_empty));
            log.info("Removed stale extract directory: " + platform::path_to_utf8(extractDir));
        }
        fs::create_directories(extractDir);
        return true;
    } catch (...) {
        log.error("Could not prepare extract directory: " + platform::path_to_utf8(extractDir),
                  std::current_exception());
        return false;
    }
}

std::vector<std::string> extractArchives(InstallLog& log, const fs::path& tempPath, const fs::path& extractDir) {
    std::vector<std::string> errors;
    fs::create_directories(extractDir);
    if (!fs::exists(tempPath))
        return errors;
    for (const fs::directory_entry& entry : fs::directory_iterator(tempPath)) {
        if (hidden_name(entry.path()))
            continue;
        const fs::path archivePath = entry.path();
        const std::string shown = platform::path_to_utf8(archivePath);
        log.info("Processing " + shown);
        try {
            extract_archive(log, archivePath, extractDir, errors);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
            log.error("Error processing archive " + shown, std::current_exception());
        }
    }
    return errors;
}

bool holdsVisibleEntries(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (!hidden_name(entry.path()))
            return true;
    return false;
}

}  // namespace pagewell::installer
