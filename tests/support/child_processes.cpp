/*
 * Starts child processes for tests, polls for the files they write, parses those files, and ends
 * processes by id. Failures to start or to finish in time are reported through ADD_FAILURE and a
 * fallback return value, so the calling test runs on and has to cope with "" or -1. Ending is
 * split into kill, wait and collect so that ProcessesEndedAtExit can run each step over its whole
 * list before the next. On POSIX an ended child stays a zombie until waitpid takes its status,
 * which is why collecting is a step of its own.
 */
#include "support/child_processes.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare environ; it hands the test's environment on to the
// child.
extern char** environ;
#endif

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace pw_test {

fs::path probe_program() {
    return fs::absolute(platform::path_from_utf8(PAGEWELL_PROCESS_PROBE));
}

std::string wait_for_file(const fs::path& path, double seconds) {
    // The file is looked for before the clock, so one that is already there is read even with a
    // time of 0. It is read as soon as its name exists, so a writer must make it appear with its
    // content complete.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no file " << platform::path_to_utf8(path) << " after " << seconds << " s";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return read_file(path);
}

namespace {

std::string unhex(const std::string& hex) {
    std::string bytes;
    // Two digits make one byte: "4142" gives "AB". An odd last digit is dropped, and stoi throws
    // on a pair that does not start as a number.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

ProbeRecord read_record(const fs::path& file) {
    ProbeRecord record;
    std::istringstream in(wait_for_file(file));
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        // A bare "arg" line is an empty argument, kept so that the later ones hold their
        // positions.
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        // "std 1 abc" is stored as "std 1" with the value "abc"; substr(2) throws if the value is
        // shorter than two characters.
        if (key == "arg")
            record.args.push_back(unhex(value));
        else if (key == "std")
            record.lines["std " + value.substr(0, 1)] = value.substr(2);
        else
            record.lines[key] = value;
    }
    return record;
}

#ifdef _WIN32
int run_to_end(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
               double seconds) {
    std::vector<std::string> words{platform::path_to_utf8(program)};
    words.insert(words.end(), args.begin(), args.end());
    const std::string line = platform::windows_command_line(words);
    // UTF-16 never needs more units than UTF-8 has bytes, so this is room enough. The length is
    // passed explicitly, so no terminator is counted and the resize leaves just the text.
    // CreateProcessW may write into the buffer, hence data() of a string of our own.
    std::wstring wide_line(line.size() * 2 + 1, L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide_line.data(),
                                             static_cast<int>(wide_line.size()));
    wide_line.resize(static_cast<std::size_t>(length));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.wstring().c_str(), wide_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, folder.wstring().c_str(), &startup, &started)) {
        ADD_FAILURE() << "cannot start " << platform::path_to_utf8(program) << ": error " << ::GetLastError();
        return -1;
    }
    ::CloseHandle(started.hThread);
    DWORD code = 0;
    // The wait's result decides, not the exit code: a process still running also reports a code.
    const bool ended = ::WaitForSingleObject(started.hProcess, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
    ::GetExitCodeProcess(started.hProcess, &code);
    ::CloseHandle(started.hProcess);
    if (!ended) {
        ADD_FAILURE() << platform::path_to_utf8(program) << " still runs after " << seconds << " s";
        end_process(started.dwProcessId);
        return -1;
    }
    return static_cast<int>(code);
}
#else
int run_to_end(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
               double seconds) {
    std::vector<std::string> words{program.native()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // By reference, as argv points into the strings of words, which must not change from here on.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child only; the test process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program.native() << ": " << std::strerror(rc);
        return -1;
    }
    // wait_process has to leave the child uncollected, or the waitpid below would find no status
    // to read.
    try {
        platform::wait_process(pid, seconds);
    } catch (const platform::ProcessTimeout&) {
        ADD_FAILURE() << program.native() << " still runs after " << seconds << " s";
        end_process(pid);
        return -1;
    }
    int status = 0;
    // A child ended by a signal has no exit code and gives -1 as well, here without failing the
    // test.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
#endif

bool is_running(platform::ProcessId pid) {
    try {
        platform::process_executable(pid);
        return true;
    } catch (const platform::NoSuchProcess&) {
        return false;
    }
}

std::vector<platform::ProcessId> read_ids(const std::string& text) {
    std::istringstream in(text);
    std::vector<platform::ProcessId> ids;
    // Reading stops at the first word that is not a number; empty text gives no ids.
    for (platform::ProcessId id = 0; in >> id;)
        ids.push_back(id);
    return ids;
}

namespace {

void kill_quietly(platform::ProcessId pid) {
    try {
        platform::kill_process(pid);
    } catch (const std::exception&) {
        // Ended already, or never ours to end.
    }
}

// Gives up after 10 seconds, and a time-out is swallowed like every other standard exception.
void wait_quietly(platform::ProcessId pid) {
    try {
        platform::wait_process(pid, 10);
    } catch (const std::exception&) {
    }
}

// WNOHANG keeps this from blocking: a process still running, or one that is no child of ours, is
// left alone.
void collect(platform::ProcessId pid) {
#ifndef _WIN32
    ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
#else
    (void)pid;
#endif
}

}  // namespace

void end_process(platform::ProcessId pid) {
    kill_quietly(pid);
    wait_quietly(pid);
    collect(pid);
}

void adopt_orphans() {
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

void collect_ended_children() {
#ifndef _WIN32
    // waitpid gives 0 while the remaining children still run and -1 when there are none; both end
    // the loop. It takes the status of any child, so a later waitpid for one of them fails.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
#endif
}

// Adoption covers only processes orphaned after this call, so construct the object before starting
// them. The setting outlives the object.
ProcessesEndedAtExit::ProcessesEndedAtExit() {
    adopt_orphans();
}

ProcessesEndedAtExit::~ProcessesEndedAtExit() {
    // All are ended before any is collected: a child's zombie passes to the test process only when
    // its own parent has ended.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
        kill_quietly(*it);
    // Each wait has its own 10 seconds, so several processes that will not end add up.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
        wait_quietly(*it);
    for (const platform::ProcessId pid : pids_)
        collect(pid);
}

platform::ProcessId ProcessesEndedAtExit::add(platform::ProcessId pid) {
    pids_.push_back(pid);
    return pid;
}

void ProcessesEndedAtExit::add(const std::vector<platform::ProcessId>& pids) {
    pids_.insert(pids_.end(), pids.begin(), pids.end());
}

}  // namespace pw_test
