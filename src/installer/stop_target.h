#pragma once

// Making sure no process of the application still runs before anything is unpacked: its
// descendants are ended first, then the application itself; Tidemover, which the application
// started, and whatever Tidemover started are spared.

#include "installer/install_log.h"
#include "platform/platform.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace pagewell::installer {

// Tidemover's own id and the ids of all its descendants at the moment of the call. Never fails.
std::set<platform::ProcessId> getProtectedUpdaterPids(InstallLog& log);

struct StopResult {
    std::string processName;  // the application executable's file name
    bool targetStopped = false;
};

// Stops the application with the id `pid`, which lies in `installDir`. A process under that id
// that is not the application (its executable lies elsewhere, or it started after Tidemover) has
// taken the id of an application that ended long ago: it counts as already exited and is left
// alone, with everything it started. Never fails: failures end in log entries and a false flag.
// `kill` ends one process (tests pass one that spares a process, to see the wait run out).
StopResult stopTargetProcess(InstallLog& log, platform::ProcessId pid, const std::filesystem::path& installDir,
                             const std::function<void(platform::ProcessId)>& kill = platform::kill_process);

}  // namespace pagewell::installer
