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

}  // namespace pw_test
