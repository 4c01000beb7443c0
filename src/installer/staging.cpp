/*
 * Prepares the staging folder and unpacks zip archives into it. extractArchives takes the entries
 * of the download folder one by one; extract_archive plans an archive, has its members tried up to
 * three times and then deletes it. Failures travel as exceptions to the nearest level that can go
 * on: a member's to extract_with_retries, an archive's to extractArchives, and both leave a text
 * in ExtractionResult. A full disk is thrown as OutOfSpace, which ends the work at once.
 * Extraction does not empty the folder itself; that is left to cleanExtractDirectory.
 */
#include "installer/staging.h"

#include "archive/extraction_plan.h"
#include "archive/zip_archive.h"
#include "platform/platform.h"
#include "text/quote.h"

#include <chrono>
#include <cerrno>
#include <fstream>
#include <optional>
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

// The member's target below `extractDir`.
fs::path member_target(const fs::path& extractDir, const archive::PlannedMember& member) {
    fs::path target = extractDir;
    for (const std::string& part : member.parts)
        target /= platform::path_from_utf8(part);
    // The parts are plain names, so this holds by construction; it is checked all the same.
    const fs::path inside = target.lexically_normal().lexically_relative(extractDir.lexically_normal());
    // Looking at the first element is enough: a normalized relative path that leaves the folder
    // starts with "..". A member without parts gives "." and passes.
    if (inside.is_absolute() || (!inside.empty() && *inside.begin() == ".."))
        throw std::runtime_error("Cannot extract " + text::quoted_literal(member.name) + ": it would land outside " +
                                 text::quoted_literal(platform::path_to_utf8(extractDir)));
    return target;
}

// The permissions a POSIX system gives the file: only whether it can be run is taken from the
// archive, so that a restarted program can start.
fs::perms file_permissions(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The Unix mode sits in the upper 16 bits and is used only when the entry says it was made on
    // Unix. Any one run bit is enough: 0700 in the archive gives 0755 here, while a failed query
    // gives 0644.
    const bool executable = zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
                            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0;
    return executable ? fs::perms(0755) : fs::perms(0644);
}

class MemberFile {
public:
    MemberFile(zip_t* zip, zip_uint64_t index, const std::string& name) : name_(name) {
        // When this throws, the destructor does not run, and there is no open member to close. The
        // zip handle must outlive this object.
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
        // A checksum mismatch arrives here as a negative count, so a caller has to read until 0 to
        // have the data checked.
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

// Callers clear errno before the operation, so the code belongs to that operation; ENOSPC then
// becomes the no_space_on_device that is_out_of_space looks for.
[[noreturn]] void write_failed(const char* what, const fs::path& target) {
    throw fs::filesystem_error(what, target, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

class PlainFileSink : public MemberSink {
public:
    explicit PlainFileSink(const fs::path& target) : target_(target) {
        errno = 0;
        out_.open(target, std::ios::binary | std::ios::trunc);
        if (!out_)
            write_failed("cannot create the file", target_);
    }
    void write(const char* data, std::size_t size) override {
        errno = 0;
        out_.write(data, static_cast<std::streamsize>(size));
        if (!out_)
            write_failed("cannot write the file", target_);
    }
    // Must be called before the sink is destroyed: the stream's destructor would write the
    // buffered rest too, but without reporting a failure.
    void close() override {
        errno = 0;
        out_.close();
        if (!out_)
            write_failed("cannot write the file", target_);
    }

private:
    fs::path target_;
    std::ofstream out_;
};

MemberSinkOpener& sink_opener() {
    static MemberSinkOpener opener;
    return opener;
}

std::unique_ptr<MemberSink> open_sink(const fs::path& target) {
    if (sink_opener())
        return sink_opener()(target);
    return std::make_unique<PlainFileSink>(target);
}

// Whether the error is the disk's running full, which no retry mends.
bool is_out_of_space(const std::exception& error) {
    // filesystem_error derives from system_error, so failures of PlainFileSink and of creating
    // folders are covered; the runtime_error thrown for unreadable zip data carries no code and
    // yields false.
    const auto* system = dynamic_cast<const std::system_error*>(&error);
    if (system == nullptr)
        return false;
    const std::error_code code = system->code();
    if (code == std::errc::no_space_on_device)
        return true;
    // ERROR_HANDLE_DISK_FULL and ERROR_DISK_FULL, should a Windows code arrive unmapped.
    return platform::is_windows && code.category() == std::system_category() && (code.value() == 39 || code.value() == 112);
}

// Ends the extraction of every archive: the disk is full.
struct OutOfSpace {
    // Becomes the text in the result's errors. The struct has no std::exception base, so the
    // handlers for ordinary errors let it pass.
    std::string message;
};

void extract_member(zip_t* zip, zip_uint64_t index, const archive::PlannedMember& member, const fs::path& extractDir) {
    if (member.failure)
        throw std::runtime_error(*member.failure);
    const fs::path target = member_target(extractDir, member);
    if (member.folder) {
        fs::create_directories(target);
        return;
    }
    // An archive need not list its folders, so the file's parent is created here.
    fs::create_directories(target.parent_path());
    MemberFile file(zip, index, member.name);
    const std::unique_ptr<MemberSink> out = open_sink(target);
    char buffer[65536];
    while (const std::size_t n = file.read(buffer, sizeof buffer))
        out->write(buffer, n);
    out->close();
    // Set last, on the finished file; replace overrides whatever mode the file got when it was
    // created.
    if constexpr (!platform::is_windows)
        fs::permissions(target, file_permissions(zip, index), fs::perm_options::replace);
}

// Three attempts; the wait follows every failed one, the last too. A full disk ends everything
// at once: retrying cannot help, and each further file would only fill it more.
void extract_with_retries(InstallLog& log, zip_t* zip, zip_uint64_t index, const archive::PlannedMember& member,
                          const fs::path& extractDir, std::vector<std::string>& errors) {
    std::string lastError;
    for (int attempt = 0; attempt < MEMBER_ATTEMPTS; ++attempt) {
        try {
            extract_member(zip, index, member, extractDir);
            return;
        } catch (const std::exception& e) {
            // Copied because the exception is gone once the handler ends, while the last text is
            // still needed after the loop.
            lastError = e.what();
            log.error("Error extracting " + member.name, std::current_exception());
            if (is_out_of_space(e))
                throw OutOfSpace{"There is not enough space on the disk to extract the update (" + lastError + ")."};
        }
        std::this_thread::sleep_for(PAUSE_AFTER_FAILED_ATTEMPT);
    }
    errors.push_back(lastError);
    log.error("Giving up on " + member.name);
}

void extract_archive(InstallLog& log, const fs::path& archivePath, const fs::path& extractDir,
                     ExtractionResult& result) {
    {
        // The inner block closes the archive before the remove below, as Windows normally refuses
        // to delete a file that is still open.
        const archive::ZipArchive zip(archivePath);
        const archive::ExtractionPlan plan = archive::plan_extraction(zip);
        // Nothing of an archive that could not be extracted whole is written: a file and a folder
        // of one name cannot both be.
        if (plan.clash)
            throw std::runtime_error(*plan.clash);
        // The position in the plan is used as the entry's index in the zip, so the plan must hold
        // one member per entry, in the archive's order.
        for (std::size_t index = 0; index < plan.members.size(); ++index)
            extract_with_retries(log, zip.handle(), index, plan.members[index], extractDir, result.errors);
        result.files += plan.files;
    }
    // Reached also when members were given up, so their archive is deleted too; a clash or a full
    // disk throws earlier and keeps it.
    fs::remove(archivePath);
}

}  // namespace

bool cleanExtractDirectory(InstallLog& log, const fs::path& extractDir) {
    try {
        // symlink_status does not follow a link, so a link is refused as "not a folder" and the
        // folder it points to is left alone.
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

ExtractionResult extractArchives(InstallLog& log, const fs::path& tempPath, const fs::path& extractDir) {
    ExtractionResult result;
    fs::create_directories(extractDir);
    // A missing tempPath is not an error: the result then holds no files and no errors.
    if (!fs::exists(tempPath))
        return result;
    for (const fs::directory_entry& entry : fs::directory_iterator(tempPath)) {
        if (hidden_name(entry.path()))
            continue;
        const fs::path archivePath = entry.path();
        const std::string shown = platform::path_to_utf8(archivePath);
        log.info("Processing " + shown);
        try {
            extract_archive(log, archivePath, extractDir, result);
        } catch (const OutOfSpace& stop) {
            // The archive stays for the next attempt, once there is room.
            result.errors.push_back(stop.message);
            // Archives not yet reached stay untouched as well.
            break;
        } catch (const std::exception& e) {
            // A failed archive is recorded and the loop goes on with the next one.
            result.errors.push_back(e.what());
            log.error("Error processing archive " + shown, std::current_exception());
        }
    }
    return result;
}

void set_member_sink_opener(MemberSinkOpener opener) {
    sink_opener() = std::move(opener);
}

}  // namespace pagewell::installer
