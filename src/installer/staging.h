#pragma once

// The staging folder ("tmp" in the program folder) and the unpacking of the downloaded archives
// into it.

#include "installer/install_log.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pagewell::installer {

// Removes whatever an earlier install left at `extractDir` and creates it empty. A file or link
// standing where the folder should be is not removed: that fails. Returns whether the folder now
// exists and is empty. Never fails itself.
bool cleanExtractDirectory(InstallLog& log, const std::filesystem::path& extractDir);

struct ExtractionResult {
    // The message of each member given up and of each archive that failed as a whole, in order.
    std::vector<std::string> errors;
    // The files of the archives read through that the staging folder counts (ExtractionPlan::files).
    std::size_t files = 0;
};

// Unpacks every entry of `tempPath` (names beginning with "." left out) as a zip archive into
// `extractDir` by the archive's extraction plan, deleting each archive once read through. An
// archive whose plan finds a file and a folder of one name fails as a whole before anything of it
// is written. Each member gets three attempts, 0.5 s apart; a member the plan says cannot be
// extracted always fails. A member that fails for want of disk space ends the whole extraction at
// once, its archive kept, with one text that says so. Throws only when `extractDir` cannot be
// created.
ExtractionResult extractArchives(InstallLog& log, const std::filesystem::path& tempPath,
                                 const std::filesystem::path& extractDir);

// Where an unpacked member's bytes go. write and close throw on failure (a full disk as a
// std::system_error with std::errc::no_space_on_device).
class MemberSink {
public:
    virtual ~MemberSink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
    virtual void close() = 0;
};
using MemberSinkOpener = std::function<std::unique_ptr<MemberSink>(const std::filesystem::path& target)>;

// Replaces how a member's file is opened (tests act out a full disk); an empty function restores
// the plain file.
void set_member_sink_opener(MemberSinkOpener opener);

}  // namespace pagewell::installer
