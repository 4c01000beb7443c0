#pragma once

// Processes that tests start: the probe program, waiting for what they write, and ending them by
// id when the test is done.

#include "platform/platform.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pw_test {

// The probe program (tests/support/process_probe.cpp) as an absolute path.
std::filesystem::path probe_program();

// The file's content once it exists; fails the running test (and returns "") after `seconds`.
std::string wait_for_file(const std::filesystem::path& path, double seconds = 30);

// What the probe's "record" mode wrote: its arguments (decoded), and every other line by key ("pid",
// "cwd", "std 0" to "std 2", "fds", "handle").
struct ProbeRecord {
    std::vector<std::string> args;
    std::map<std::string, std::string> lines;
};

// The record in `file`, once it exists (see wait_for_file).
ProbeRecord read_record(const std::filesystem::path& file);

// Runs the program with `args` in `folder` until it ends and returns its exit code (-1 when it
// could not start or did not end within `seconds`, which fails the running test). Its standard
// streams are the test's.
int run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder, double seconds = 60);

// Whether a process runs under that id (an ended one that was not collected does not).
bool is_running(pagewell::platform::ProcessId pid);

// Whitespace-separated process ids.
std::vector<pagewell::platform::ProcessId> read_ids(const std::string& text);

// Ends the process (if it still runs), waits for its end and, when it is a child of the test
// process, collects it. Never fails.
void end_process(pagewell::platform::ProcessId pid);

// Orphans of the test's descendants become children of the test process (Linux), so that they can
// be collected once ended instead of staying zombies. Nothing elsewhere.
void adopt_orphans();

// Collects every ended child of the test process, also ones whose id it never learned (POSIX).
void collect_ended_children();

// Ends every process it was given, last first, when it goes, and collects them. Makes the test
// process adopt orphans (see adopt_orphans), so that grandchildren can be collected too.
class ProcessesEndedAtExit {
public:
    ProcessesEndedAtExit();
    ~ProcessesEndedAtExit();
    ProcessesEndedAtExit(const ProcessesEndedAtExit&) = delete;
    ProcessesEndedAtExit& operator=(const ProcessesEndedAtExit&) = delete;

    pagewell::platform::ProcessId add(pagewell::platform::ProcessId pid);
    void add(const std::vector<pagewell::platform::ProcessId>& pids);

private:
    std::vector<pagewell::platform::ProcessId> pids_;
};

}  // namespace pw_test
