/*
 * Ends a given process and its descendants, and reports the outcome in a result. It first collects
 * the running program's own process tree, refuses to go on if the target belongs to it, and checks
 * that the id still stands for the application. Then the descendants are killed, a failure there
 * being logged and passed over, and last the target, whose exit is waited for. Only the target's
 * own end decides the flag in the result.
 */
#include "installer/stop_target.h"

namespace pagewell::installer {

namespace fs = std::filesystem;
using platform::ProcessId;

namespace {

constexpr double STOP_WAIT_SECONDS = 10;

// Whether `pid` still is the application that started Tidemover, not a later process that was
// given its id.
bool is_the_application(ProcessId pid, const fs::path& executable, const fs::path& installDir) {
    // Both tests must hold: a program in another folder fails the first, and a later process
    // started from the same folder fails the second.
    return platform::same_file(executable.parent_path(), installDir) &&
           platform::process_creation_time(pid) <= platform::process_creation_time(platform::current_process_id());
}

void stop_descendants(InstallLog& log, ProcessId pid, const std::set<ProcessId>& protectedPids,
                      const std::function<void(ProcessId)>& kill) {
    for (const ProcessId child : platform::process_descendants(pid)) {
        const std::string id = std::to_string(child);
        // When the target started the running program, that program is in this list too; without
        // this test it would kill itself before reaching the target.
        if (protectedPids.count(child)) {
            log.info("Skipped updater process " + id);
            continue;
        }
        try {
            kill(child);
            log.info("Killed child process " + id);
        } catch (const platform::NoSuchProcess&) {
            log.info("Child process already exited: " + id);
        } catch (...) {
            log.error("Could not stop child process " + id, std::current_exception());
        }
    }
}

}  // namespace

std::set<ProcessId> getProtectedUpdaterPids(InstallLog& log) {
    // The own id goes in before the enumeration, so the set holds at least the running program
    // even when that fails.
    std::set<ProcessId> pids{platform::current_process_id()};
    try {
        for (const ProcessId child : platform::process_descendants(platform::current_process_id()))
            pids.insert(child);
    } catch (const platform::NoSuchProcess&) {
    } catch (...) {
        log.error("Could not enumerate updater child processes.", std::current_exception());
    }
    return pids;
}

StopResult stopTargetProcess(InstallLog& log, ProcessId pid, const fs::path& installDir,
                             const std::function<void(ProcessId)>& kill) {
    // The default name stays on the paths that return before line-up with the application is
    // confirmed, so another program's file name never reaches the install batch.
    StopResult result{platform::executable_file_name("Pagewell"), false};
    const std::string id = std::to_string(pid);
    const std::set<ProcessId> protectedPids = getProtectedUpdaterPids(log);
    if (protectedPids.count(pid)) {
        log.error("Refusing to stop protected updater process: " + id);
        return result;
    }
    try {
        const fs::path executable = platform::process_executable(pid);
        if (!is_the_application(pid, executable, installDir)) {
            log.info("Target process already exited: " + id);
            result.targetStopped = true;
            return result;
        }
        result.processName = platform::path_to_utf8(executable.filename());
        log.info("Stopping " + result.processName + " (" + id + ")");
        stop_descendants(log, pid, protectedPids, kill);
        kill(pid);
        // The flag is set only after this wait returns; a timeout leaves it false, and
        // tidemoverMain then aborts.
        platform::wait_process(pid, STOP_WAIT_SECONDS);
        log.info("Target process stopped.");
        result.targetStopped = true;
    } catch (const platform::NoSuchProcess&) {
        log.info("Target process already exited: " + id);
        result.targetStopped = true;
    } catch (const platform::ProcessTimeout&) {
        log.error("Timed out while stopping target process: " + id, std::current_exception());
    } catch (...) {
        log.error("Could not stop target process: " + id, std::current_exception());
    }
    return result;
}

}  // namespace pagewell::installer
