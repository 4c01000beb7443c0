// Looking at, ending and waiting for processes on Windows, through Toolhelp and process handles.

#include "platform/processes.h"
#include "platform/windows/win32.h"

#include <tlhelp32.h>

#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>

namespace pagewell::platform {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

// Guards the narrowing from 64 to 32 bits: without it 4294967300 would be cut to 4 and a different
// process would be opened, or even ended. Zero passes here, but OpenProcess refuses it with
// ERROR_INVALID_PARAMETER, so it is treated as no such process.
DWORD checked_id(ProcessId pid) {
    if (pid < 0 || pid > static_cast<ProcessId>(MAXDWORD))
        throw std::invalid_argument("not a valid process id: " + std::to_string(pid));
    return static_cast<DWORD>(pid);
}

// A process handle becomes signaled when the process ends, so a wait of zero milliseconds is a
// test that never blocks. The handle needs SYNCHRONIZE access, which open_running adds to whatever
// its callers ask for.
bool has_ended(HANDLE process) {
    return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// A handle on the running process; a process that has ended counts as gone even while handles
// on it keep its id taken.
win32::Handle open_running(ProcessId pid, DWORD access) {
    const DWORD id = checked_id(pid);
    win32::Handle process(::OpenProcess(access | SYNCHRONIZE, FALSE, id));
    if (!process.valid()) {
        // OpenProcess reports this error when no process has the id; others, such as access
        // denied, go on as std::system_error.
        if (::GetLastError() == ERROR_INVALID_PARAMETER)
            throw NoSuchProcess(pid);
        win32::throw_last_error("cannot open process " + std::to_string(pid));
    }
    if (has_ended(process.get()))
        throw NoSuchProcess(pid);
    return process;
}

FileTime creation_time_of(HANDLE process, ProcessId pid) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        win32::throw_last_error("cannot read the start time of process " + std::to_string(pid));
    // 100-nanosecond steps since 1601-01-01.
    const auto steps = (static_cast<long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    constexpr long long steps_1601_to_1970 = 116444736000000000LL;
    // Whole microseconds, the last digit dropped: 116444736000000025 steps give 2 microseconds
    // after 1970.
    return FileTime{chr::microseconds{(steps - steps_1601_to_1970) / 10}};
}

// The start time of a running process, or none when it cannot be read.
std::optional<FileTime> creation_time_if_readable(ProcessId pid) {
    try {
        const win32::Handle process = open_running(pid, PROCESS_QUERY_LIMITED_INFORMATION);
        return creation_time_of(process.get(), pid);
    } catch (const std::exception&) {
        // Covers both a process that ended in the meantime and one that may not be opened, so a
        // single such process does not stop the listing in process_descendants.
        return std::nullopt;
    }
}

}  // namespace

fs::path process_executable(ProcessId pid) {
    const win32::Handle process = open_running(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    // Room for the longest path Windows allows, 32767 characters and the terminating null. The
    // call takes the capacity in length and puts the number of characters written there.
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) {
        // The process may have ended after open_running looked at it; checking again reports that
        // as NoSuchProcess and not as a system error.
        if (has_ended(process.get()))
            throw NoSuchProcess(pid);
        win32::throw_last_error("cannot read the executable of process " + std::to_string(pid));
    }
    path.resize(length);
    return fs::path(path);
}

FileTime process_creation_time(ProcessId pid) {
    const win32::Handle process = open_running(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    return creation_time_of(process.get(), pid);
}

// Walks the process tree breadth first over one snapshot, which puts parents before their
// children. Processes started after the snapshot are not in the result.
std::vector<ProcessId> process_descendants(ProcessId pid) {
    // Read first, so an id without a running process throws before any listing is done.
    const FileTime root_time = process_creation_time(pid);

    const win32::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid())
        win32::throw_last_error("cannot list the processes");
    std::multimap<ProcessId, ProcessId> children;  // by parent id
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID != entry.th32ParentProcessID)
            children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    }

    std::vector<ProcessId> found;
    // Holding the root from the start, this keeps a loop of reused parent ids from listing the
    // root or going round forever.
    std::set<ProcessId> seen{pid};
    std::deque<std::pair<ProcessId, FileTime>> parents{{pid, root_time}};
    while (!parents.empty()) {
        const auto [parent, parent_time] = parents.front();
        parents.pop_front();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            const ProcessId child = it->second;
            if (seen.count(child))
                continue;
            // A process whose start cannot be read cannot be told from one that inherited a
            // reused parent id; it is left out.
            const std::optional<FileTime> child_time = creation_time_if_readable(child);
            // With a parent started at 10:00, a child from 10:05 is kept and one from 09:50 is
            // dropped, along with everything below it, since it never joins the queue. Equal times
            // count as a real child.
            if (!child_time || *child_time < parent_time)
                continue;
            seen.insert(child);
            found.push_back(child);
            parents.emplace_back(child, *child_time);
        }
    }
    return found;
}

// The process gets exit code 1. TerminateProcess only starts the ending and does not wait for it,
// so a caller that needs the process gone calls wait_process next.
void kill_process(ProcessId pid) {
    const win32::Handle process = open_running(pid, PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION);
    if (!::TerminateProcess(process.get(), 1)) {
        // Saved before has_ended, whose own system call could replace it.
        const DWORD error = ::GetLastError();
        if (has_ended(process.get()))
            throw NoSuchProcess(pid);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot end process " + std::to_string(pid));
    }
}

// Opens the process directly and not through open_running, because here a process that has already
// ended is a success, not a NoSuchProcess.
void wait_process(ProcessId pid, double seconds) {
    const DWORD id = checked_id(pid);
    const win32::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process.valid()) {
        if (::GetLastError() == ERROR_INVALID_PARAMETER)
            return;  // already gone
        win32::throw_last_error("cannot open process " + std::to_string(pid));
    }
    // Rounded up so that a short wait does not become none: 0.0005 seconds is 0.5 milliseconds and
    // waits 1. Zero or negative seconds check once without waiting.
    const double milliseconds = std::ceil(seconds * 1000.0);
    // The top value is one below INFINITE, about 49.7 days, so even a huge number of seconds ends
    // in a timeout and never in an endless wait.
    const DWORD timeout = milliseconds <= 0 ? 0
                          : milliseconds >= static_cast<double>(INFINITE - 1) ? INFINITE - 1
                                                                               : static_cast<DWORD>(milliseconds);
    switch (::WaitForSingleObject(process.get(), timeout)) {
    case WAIT_OBJECT_0: return;
    case WAIT_TIMEOUT: throw ProcessTimeout(pid, seconds);
    default: win32::throw_last_error("cannot wait for process " + std::to_string(pid));
    }
}

}  // namespace pagewell::platform
