// The parts of process handling that need no operating-system call.

#include "platform/processes.h"

#include <cmath>
#include <sstream>

namespace pagewell::platform {

NoSuchProcess::NoSuchProcess(ProcessId pid)
    : std::runtime_error("no such process (pid " + std::to_string(pid) + ")"), pid_(pid) {}

namespace {

std::string timeout_text(ProcessId pid, double seconds) {
    std::ostringstream text;
    text << "process " << pid << " still runs after " << seconds << " s";
    return text.str();
}

}  // namespace

ProcessTimeout::ProcessTimeout(ProcessId pid, double seconds)
    : std::runtime_error(timeout_text(pid, seconds)), pid_(pid) {}

std::string executable_file_name(std::string_view base) {
    std::string name(base);
    if constexpr (is_windows)
        name += ".exe";
    return name;
}

std::string windows_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i > 0)
            line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
            // Backslashes mean something only before a double quote, and there is none.
            line += arg;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Each backslash before a quote is doubled, and the quote itself escaped.
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            line += c;
            backslashes = 0;
        }
        // Backslashes before the closing quote would escape it.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace pagewell::platform
