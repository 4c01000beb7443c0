#pragma once

// Starting, listing, stopping and waiting for processes. Part of the portable layer (platform.h
// includes it).
//
// On POSIX systems a zombie (a process that has ended but was not yet collected by its parent)
// counts as ended in every call: a stopped application is rarely the caller's child, so nobody
// collects it while the caller looks at it.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pagewell::platform {

inline constexpr bool is_windows =
#ifdef _WIN32
    true;
#else
    false;
#endif

using ProcessId = std::int64_t;

// No process has that id (any more).
class NoSuchProcess : public std::runtime_error {
public:
    explicit NoSuchProcess(ProcessId pid);
    ProcessId pid() const { return pid_; }

private:
    ProcessId pid_;
};

// The process was still running when the wait's time ran out.
class ProcessTimeout : public std::runtime_error {
public:
    ProcessTimeout(ProcessId pid, double seconds);
    ProcessId pid() const { return pid_; }

private:
    ProcessId pid_;
};

// `base` + ".exe" on Windows, `base` elsewhere.
std::string executable_file_name(std::string_view base);

// The arguments (program first) joined into one Windows command line that CommandLineToArgvW and
// the C runtime read back as the same arguments: an empty argument, or one holding a blank, a tab,
// a line feed, a vertical tab or a double quote, goes in double quotes, with each double quote and
// the backslashes before it (or before the closing quote) escaped. Built on every system.
std::string windows_command_line(const std::vector<std::string>& args);

// The system's command interpreter: cmd.exe in the Windows system folder, /bin/sh elsewhere.
std::filesystem::path command_interpreter();

// Starts `program` with `args` (the arguments after the program's own name) in `folder`, in a
// session of its own that outlives the caller: no console on Windows (DETACHED_PROCESS), a new
// session on POSIX. Its standard input is the null device, its standard output and error are
// `log`, opened for appending and created when missing. It inherits no other handle or
// descriptor. Safe to call from a threaded program. Returns the new process's id; throws
// std::system_error (std::filesystem::filesystem_error for the log) when it cannot start.
ProcessId start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& folder, const std::filesystem::path& log);

// The same without any output: no window (CREATE_NO_WINDOW), standard input, output and error the
// null device.
ProcessId start_hidden(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder);

ProcessId current_process_id();

// Queries and control. Each throws NoSuchProcess when no running process has the id,
// std::invalid_argument for an id that no process can have, and std::system_error for other
// failures (such as access denied).

// The full path of the process's executable.
std::filesystem::path process_executable(ProcessId pid);

// When the process was started. Comparable between processes of one system.
FileTime process_creation_time(ProcessId pid);

// Every running descendant of the process (children, their children and so on), parents before
// their children. A process that names the parent but was created before it is left out: that
// parent's id was given to it again after its real parent ended.
std::vector<ProcessId> process_descendants(ProcessId pid);

// Ends the process at once (SIGKILL, TerminateProcess).
void kill_process(ProcessId pid);

// Returns once the process has ended (at once when there is no such process); throws
// ProcessTimeout when it still runs after `seconds`. Does not collect a child's exit status.
void wait_process(ProcessId pid, double seconds);

}  // namespace pagewell::platform
