#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pw_test {

struct ChildResult {
    int status = -1;     // the exit status; -1 when the child did not exit normally
    std::string errors;  // what it wrote to the standard error stream
};

// Environment variables for a child: a value, or nullopt to unset the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `program` with `args` and the environment changed by `env`, and waits for it. Arguments
// must not contain double quotes.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const EnvChanges& env);

#ifndef _WIN32
// A child that runs beside the test until the test ends it: started with `args` (the program
// first) and the test's environment changed by `env`; killed with SIGKILL by its process id when
// the test leaves early.
class RunningChild {
public:
    RunningChild(std::vector<std::string> args, const EnvChanges& env);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    bool started() const { return started_; }
    // Whether the child still runs.
    bool running();
    // Kills the child with SIGKILL and returns its wait status.
    int kill_now();

private:
    int pid_ = 0;
    bool started_ = false;
    bool reaped_ = false;
};
#endif

}  // namespace pw_test
