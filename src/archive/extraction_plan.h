#pragma once

// What the update installer will do with each member of an archive before it writes anything: the
// path each member takes below the staging folder, which members fail, which files count as
// installed, and whether two members need one path as a file and as a folder. The installer
// follows this plan, and the update's download checks its archive by it before the program hands
// the archive over, so the two can never disagree about an archive.

#include "archive/zip_archive.h"
#include "archive/zip_layout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::archive {

// The kind of file system that receives the update: it decides which names are one and which
// names it takes at all.
enum class FileSystem {
    posix,    // names compared byte for byte; a name of at most 255 bytes
    windows,  // letter case ignored, trailing full stops and blanks dropped; a name of at most
              // 255 UTF-16 units, without control characters
};

// This system's.
FileSystem target_file_system();

// The key under which the file system knows a name (one path part, UTF-8): two names are the same
// file's when their keys are equal. The Windows key is at least as wide as Windows' own upper-case
// table: whatever Windows takes for one name has one key.
std::string name_key(std::string_view name, FileSystem target);

struct PlannedMember {
    std::string name;  // UTF-8, as the archive gives it
    bool folder = false;
    // Its path below the staging folder, part by part (staged_path_parts); a folder member may
    // have none.
    std::vector<std::string> parts;
    // Why it cannot be extracted ("Cannot extract '<name>': <why>"), if it cannot: its name holds
    // no file name, a part of its path is no name the file system takes, or it cannot be read
    // safely (`unsafe`).
    std::optional<std::string> failure;
    // A file that makes the staging folder hold something: it is extracted, and the first part of
    // its path does not begin with a full stop (the installer counts no such entry).
    bool counts = false;
};

struct ExtractionPlan {
    std::vector<PlannedMember> members;  // in central-directory order
    // The first member that needs a path as a file where an earlier one needs it as a folder, or
    // the other way round, names compared as the file system compares them ("Cannot extract
    // '<name>': ..."); the file system could not hold both.
    std::optional<std::string> clash;
    std::size_t files = 0;  // members that count
};

// The plan for members with these names, in order; `unsafe` holds, by index, why a member's data
// must not be unpacked (it may be shorter than `names`). `stop` is asked between members.
ExtractionPlan plan_extraction(const std::vector<std::string>& names,
                               const std::vector<std::optional<std::string>>& unsafe, FileSystem target,
                               const StopCheck& stop = {});

// The plan for an archive, with its names and unsafe entries as ZipArchive gives them (and throws
// as ZipArchive::unsafe_entries does).
ExtractionPlan plan_extraction(const ZipArchive& zip, FileSystem target = target_file_system());

}  // namespace pagewell::archive
