#pragma once

// Tidemover's log as tests read it.

#include "support/temp_dir.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pw_test {

// The log is written in the ANSI code page on Windows; tests compare UTF-8.
inline std::string from_log_code_page(const std::string& text) {
#ifdef _WIN32
    if (text.empty())
        return text;
    const int wide_length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), wide_length);
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
    return utf8;
#else
    return text;
#endif
}

// Every line of the log as UTF-8, split at CR LF (a bare LF stays inside a line).
inline std::vector<std::string> install_log_lines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    const std::string text = from_log_code_page(read_file(log));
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
