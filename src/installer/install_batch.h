#pragma once

// The last step of an install, which runs after Tidemover has ended: "_updater.bat" in the
// program folder ends Tidemover if it is still there, moves the staged files over the program
// folder with robocopy and, only when that worked, restarts the application (when asked) and
// removes the staging folder. Where there is no cmd.exe, "_updater.sh" beside it does the same
// under /bin/sh; the batch file is written all the same.

#include "installer/install_log.h"
#include "platform/platform.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pagewell::installer {

// What the batch file and the shell script are made of.
struct InstallSteps {
    platform::ProcessId tidemoverPid = 0;
    std::filesystem::path tidemoverExecutable;  // the shell script ends only this program
    std::filesystem::path installDir;
    std::filesystem::path extractDir;
    std::optional<std::filesystem::path> copyLogPath;
    std::optional<std::filesystem::path> restartPath;  // none: no restart
};

// The copy log: "copy.log" in the program folder, else "Pagewell-copy.log" in the temporary
// folder, whichever can be created (or emptied) first; none when neither can. Never fails.
std::optional<std::filesystem::path> resolveCopyLogPath(InstallLog& log, const std::filesystem::path& installDir);

// The batch file's text: every "%" of a path doubled, so cmd reads the path itself; "chcp 65001"
// after the first line when a path holds non-ASCII characters, since cmd reads the UTF-8 file in
// the console's code page; Tidemover ended only under its own image name, so that a reused id is
// spared. Lines end in CR LF. Throws std::invalid_argument for a path holding a double quote or a
// control character, which no quoting in the batch file could carry.
std::string installBatchText(const InstallSteps& steps);

// The shell script's text: the same steps, every path in single quotes.
std::string installScriptText(const InstallSteps& steps);

// Writes "_updater.bat" (and, where there is no cmd.exe, "_updater.sh") in `installDir`, replacing
// earlier ones, and returns the batch file's path. Refuses (std::invalid_argument) paths the
// batch file cannot carry before anything is written; other failures reach the caller too.
std::filesystem::path writeInstallBatch(InstallLog& log, const std::filesystem::path& installDir,
                                        const std::filesystem::path& extractDir, const std::string& processName,
                                        const std::string& shouldAutoStart);

// Starts the install steps hidden in `installDir`: the batch file through cmd.exe, or the shell
// script beside it through /bin/sh. Returns the started process; does not wait for it.
platform::ProcessId launchInstallBatch(InstallLog& log, const std::filesystem::path& batchPath,
                                       const std::filesystem::path& installDir);

}  // namespace pagewell::installer
