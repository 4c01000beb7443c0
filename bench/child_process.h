#pragma once

// Runs a program as a child process and times it from start to exit, so our command-line tools
// and the reference tools (zip, unzip) are measured by one and the same harness. Linux only, like
// the benchmarks: they compare against Debian's tools.

#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::bench {

struct ChildResult {
    int exit_code = -1;     // -1 when it ended through a signal
    double seconds = 0.0;   // wall-clock time from spawning to reaping
    double cpu_seconds = 0.0;  // the child's user and system time
};

// `argv[0]` is looked up in PATH when it has no slash. The child runs in `cwd` (when given), with
// its standard output discarded and its standard error shared with ours.
ChildResult run_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

}  // namespace pagewell::bench
