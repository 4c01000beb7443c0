#include "support/child_processes.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/prctl.h>
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace pw_test {

fs::path probe_program() {
    return fs::absolute(platform::path_from_utf8(PAGEWELL_PROCESS_PROBE));
}

std::string wait_for_file(const fs::path& path, double seconds) {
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

std::vector<platform::ProcessId> read_ids(const std::string& text) {
    std::istringstream in(text);
    std::vector<platform::ProcessId> ids;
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

void wait_quietly(platform::ProcessId pid) {
    try {
        platform::wait_process(pid, 10);
    } catch (const std::exception&) {
    }
}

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
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
#endif
}

ProcessesEndedAtExit::ProcessesEndedAtExit() {
    adopt_orphans();
}

ProcessesEndedAtExit::~ProcessesEndedAtExit() {
    // All are ended before any is collected: a child's zombie passes to the test process only when
    // its own parent has ended.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
        kill_quietly(*it);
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
