#pragma once

// Tidemover's log as tests read it.

#include "support/temp_dir.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace pw_test {

// Every line of the log, split at CR LF (a bare LF stays inside a line).
inline std::vector<std::string> install_log_lines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    const std::string text = read_file(log);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start) + " <no CR LF at the end>");
    return lines;
}

// The entries without their time: "INFO: message"; description lines are left out.
inline std::vector<std::string> install_log_entries(const std::filesystem::path& log) {
    static const std::regex entry(R"(^((?:INFO|ERROR): [\s\S]*)\. \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}$)");
    std::vector<std::string> entries;
    for (const std::string& line : install_log_lines(log)) {
        std::smatch m;
        if (std::regex_match(line, m, entry))
            entries.push_back(m[1].str());
    }
    return entries;
}

}  // namespace pw_test
