#pragma once

// Reading log files in tests.

#include "support/temp_dir.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace pw_test {

// The records' lines of a log file; "\r\n" counts as one line end.
inline std::vector<std::string> log_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::string text = read_file(path);
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// "2026-03-01 09:30:05,123 " + rest, exactly.
inline bool is_record(const std::string& line, const std::string& rest) {
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} )");
    std::smatch m;
    return std::regex_search(line, m, stamp) && m.suffix().str() == rest;
}

}  // namespace pw_test
