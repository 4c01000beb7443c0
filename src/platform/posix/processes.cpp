// Looking at, ending and waiting for processes on Linux, through /proc.

#include "platform/processes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pagewell::platform {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

// Inspects, kills and waits for processes by id. read_stat parses the stat file of a process and
// gives none for one that is gone or a zombie; running turns that into NoSuchProcess, and the
// public functions other than wait_process start with it. wait_process polls read_stat itself,
// since there a vanished process is the wanted result. A process can end between a look and the
// step that follows, so a successful check does not promise that the next call finds it. Only the
// boot time and the tick rate are kept between calls.
struct ProcessStat {
    char state = '?';
    ProcessId parent = 0;
    unsigned long long start_ticks = 0;  // after boot, in clock ticks
};

// The upper bound also keeps the later cast to pid_t from changing the id.
void check_id(ProcessId pid) {
    // kill() reads 0 and negative ids as process groups: never pass them on.
    if (pid <= 0 || pid > INT_MAX)
        throw std::invalid_argument("not a valid process id: " + std::to_string(pid));
}

// The whole of a small /proc file, or none when it cannot be opened.
std::optional<std::string> read_proc_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed read ends the loop like the end of the file, so the text may be short or empty.
        // read_stat copes with that: without a closing parenthesis or enough fields it returns
        // none.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The fields of /proc/PID/stat that count here; none when the process is gone or a zombie.
std::optional<ProcessStat> read_stat(ProcessId pid) {
    const std::optional<std::string> text = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so fields are
    // counted from its last closing parenthesis.
    const std::size_t close = text->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(*text).substr(close + 1);
    // Splits at blanks: after "42 (my app) S 1 7" the fields are "S", "1" and "7". For the last
    // field find returns npos, and the min turns that into the remaining length.
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // state is field 3 of the file, ppid 4, starttime 22.
    if (fields.size() < 20 || fields[0].empty())
        return std::nullopt;
    ProcessStat stat;
    stat.state = fields[0].front();
    if (stat.state == 'Z' || stat.state == 'X')
        return std::nullopt;
    // fields starts at field 3 of the file, so field n sits at index n - 3: ppid at 1, starttime
    // at 19.
    std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), stat.parent);
    std::from_chars(fields[19].data(), fields[19].data() + fields[19].size(), stat.start_ticks);
    return stat;
}

ProcessStat running(ProcessId pid) {
    check_id(pid);
    if (const std::optional<ProcessStat> stat = read_stat(pid))
        return *stat;
    throw NoSuchProcess(pid);
}

// Seconds since 1970 at which the system started, from /proc/stat.
long long boot_time() {
    // Read once, on the first call. If the lambda throws, the value stays unset and the next call
    // tries again.
    static const long long seconds = [] {
        const std::optional<std::string> text = read_proc_file("/proc/stat");
        // The leading line break makes the match start a line; the 7 added below is the length of
        // this search text.
        const std::size_t at = text ? text->find("\nbtime ") : std::string::npos;
        if (at == std::string::npos)
            throw std::runtime_error("cannot read the system's start time from /proc/stat");
        long long value = 0;
        const char* first = text->data() + at + 7;
        std::from_chars(first, text->data() + text->size(), value);
        return value;
    }();
    return seconds;
}

FileTime start_time(const ProcessStat& stat) {
    static const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps the fraction: 250 ticks at 100 a second give 2500000
    // microseconds, or 2.5 s.
    const auto after_boot = chr::microseconds{static_cast<long long>(stat.start_ticks) * 1000000 / ticks_per_second};
    return FileTime{chr::seconds{boot_time()}} + after_boot;
}

}  // namespace

fs::path process_executable(ProcessId pid) {
    running(pid);
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) {
            // Kept before running is called, whose own file reads may change errno.
            const int error = errno;
            running(pid);  // it may have ended meanwhile
            throw std::system_error(error, std::generic_category(),
                                    "cannot read the executable of process " + std::to_string(pid));
        }
        // readlink cuts a long target without saying so and adds no terminating null. A completely
        // filled buffer may therefore hold a cut path, and the read is repeated with twice the
        // room.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

FileTime process_creation_time(ProcessId pid) {
    return start_time(running(pid));
}

std::vector<ProcessId> process_descendants(ProcessId pid) {
    // The start time of the root is needed below to tell its real children from those of an
    // earlier process with the same id.
    const ProcessStat root = running(pid);

    struct Entry {
        ProcessId id;
        unsigned long long start_ticks;
    };
    std::multimap<ProcessId, Entry> children;  // by parent id
    DIR* proc = ::opendir("/proc");
    if (!proc)
        throw std::system_error(errno, std::generic_category(), "cannot list the processes");
    while (const dirent* entry = ::readdir(proc)) {
        ProcessId id = 0;
        const std::string_view name = entry->d_name;
        // Only names that are a number to their last character are processes: "42" passes, "self"
        // and "42x" do not.
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (error != std::errc() || end != name.data() + name.size() || id <= 0)
            continue;
        if (const std::optional<ProcessStat> stat = read_stat(id))
            children.emplace(stat->parent, Entry{id, stat->start_ticks});
    }
    ::closedir(proc);

    std::vector<ProcessId> found;
    std::deque<std::pair<ProcessId, unsigned long long>> parents{{pid, root.start_ticks}};
    // Goes down level by level, so a parent comes before its own children in the result. The root
    // itself is not included.
    while (!parents.empty()) {
        const auto [parent, parent_start] = parents.front();
        parents.pop_front();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            // A process older than its supposed parent was not started by it: the parent's id may
            // have passed to a newer process between the reads. Equal ticks are accepted, as a
            // child can start within the same tick.
            if (it->second.start_ticks < parent_start)
                continue;
            found.push_back(it->second.id);
            parents.emplace_back(it->second.id, it->second.start_ticks);
        }
    }
    return found;
}

void kill_process(ProcessId pid) {
    // Rejects ids that kill would read as a group, and reports a zombie as gone, although kill
    // would succeed on it.
    running(pid);
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        if (errno == ESRCH)
            throw NoSuchProcess(pid);
        throw std::system_error(errno, std::generic_category(), "cannot end process " + std::to_string(pid));
    }
}

void wait_process(ProcessId pid, double seconds) {
    check_id(pid);
    // Not our child as a rule, so there is nothing to block on: look again, less often as time
    // goes by.
    const auto allowed = chr::duration<double>(std::clamp(seconds, 0.0, 1e9));
    // The clamp makes a negative time zero and keeps a huge one within the range of the clock's
    // duration.
    const auto deadline = chr::steady_clock::now() + chr::duration_cast<chr::steady_clock::duration>(allowed);
    auto pause = chr::milliseconds{1};
    // The process is looked at before the clock, so a wait of 0 s succeeds when it has already
    // ended, and one last look follows the final sleep.
    while (read_stat(pid)) {
        const auto now = chr::steady_clock::now();
        if (now >= deadline)
            throw ProcessTimeout(pid, seconds);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, each cut short at the deadline.
        std::this_thread::sleep_for(std::min<chr::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, chr::milliseconds{50});
    }
}

}  // namespace pagewell::platform
