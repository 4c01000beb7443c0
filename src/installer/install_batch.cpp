/*
 * Writes and starts the script that finishes an install once the installer process is out of the
 * way. writeInstallBatch gathers paths and process id into an InstallSteps, the two text builders
 * turn that into a batch file and a shell script without touching the disk, and launchInstallBatch
 * starts one of them. A path enters the batch text through batch_path and the script text through
 * shell_quoted, so a new path must take the same way. Writing has to happen in the process that is
 * to be ended, as its own id goes into the text.
 */
#include "installer/install_batch.h"

#include "text/quote.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace pagewell::installer {

namespace fs = std::filesystem;

namespace {

const char* const BATCH_FILE_NAME = "_updater.bat";
const char* const SCRIPT_FILE_NAME = "_updater.sh";
const char* const COPY_LOG_NAME = "copy.log";
const char* const TEMP_COPY_LOG_NAME = "Pagewell-copy.log";

// Creates the file or replaces its contents; a failed write or close is an error.
void write_whole(const fs::path& path, const std::string& text) {
    // The stream gives no cause of its own, so errno is cleared first; a failure that sets none is
    // then reported as EIO, not with a stale code.
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing writes out what is still buffered, so the check below also sees a failure that
        // only shows then, such as a full disk.
        file.close();
    }
    if (!file)
        throw fs::filesystem_error("cannot write the file", path,
                                   std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

std::string utf8(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// The path's text, closed by "." when it ends in a separator (a drive's root, "E:\" becomes
// "E:\."): programs read a backslash before the closing double quote as an escaped quote, and
// the quote with it would swallow every following argument.
std::string closed_path_text(const fs::path& path, std::string_view separators) {
    std::string text = utf8(path);
    if (!text.empty() && separators.find(text.back()) != std::string_view::npos)
        text += '.';
    return text;
}

// A path as the batch file carries it between double quotes: cmd would read "%NAME%" as a
// variable, so every "%" is doubled. A double quote or a control character cannot be carried.
std::string batch_path(const fs::path& path) {
    const std::string text = closed_path_text(path, "\\/");
    std::string out;
    for (const char c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, count as below 0x20 and get a path with accents refused.
        if (c == '"' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
            throw std::invalid_argument("The path " + text::quoted_literal(text) +
                                        " holds a character that the install batch file cannot carry");
        // A "%" is copied like any other character and then added once more: "C:\50%\app" comes
        // out as "C:\50%%\app".
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

bool holds_non_ascii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// A path for /bin/sh: single quotes, an embedded one written as '\''.
std::string shell_quoted(const fs::path& path) {
    std::string out = "'";
    for (const char c : closed_path_text(path, "/")) {
        // Nothing but a single quote is special inside single quotes, so only it is replaced: it's
        // becomes 'it'\''s', which closes the quotes, adds an escaped quote and opens them again.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// An absent path becomes a quoted empty string, which the script's -n tests read as "no copy log"
// or "no restart".
std::string shell_quoted(const std::optional<fs::path>& path) {
    return path ? shell_quoted(*path) : "''";
}

// Every path the batch file will hold, checked before anything is written.
void check_batch_paths(const fs::path& installDir, const fs::path& extractDir, const fs::path& restartPath) {
    for (const fs::path* path : {&installDir, &extractDir, &restartPath})
        batch_path(*path);
}

fs::path script_path_beside(const fs::path& batchPath) {
    return batchPath.parent_path() / SCRIPT_FILE_NAME;
}

}  // namespace

// Tries each candidate by writing an empty file, which shows that the place can be written and
// also clears the log of an earlier run. A temporary folder that cannot be determined only
// shortens the list.
std::optional<fs::path> resolveCopyLogPath(InstallLog& log, const fs::path& installDir) {
    std::vector<fs::path> candidates{installDir / COPY_LOG_NAME};
    try {
        candidates.push_back(platform::user_temp_dir() / TEMP_COPY_LOG_NAME);
    } catch (...) {
        log.error("Copy log is not writable: " + std::string(TEMP_COPY_LOG_NAME) + " in the temporary folder",
                  std::current_exception());
    }
    for (const fs::path& candidate : candidates) {
        try {
            write_whole(candidate, {});
            return candidate;
        } catch (...) {
            log.error("Copy log is not writable: " + utf8(candidate), std::current_exception());
        }
    }
    log.error("Continuing the install without a copy log.");
    return std::nullopt;
}

std::string installBatchText(const InstallSteps& steps) {
    const std::string extract = batch_path(steps.extractDir);
    const std::string install = batch_path(steps.installDir);
    const std::optional<std::string> copy_log =
        steps.copyLogPath ? std::optional<std::string>(batch_path(*steps.copyLogPath)) : std::nullopt;
    const std::optional<std::string> restart =
        steps.restartPath ? std::optional<std::string>(batch_path(*steps.restartPath)) : std::nullopt;

    const std::string log_option = copy_log ? " /UNILOG+:\"" + *copy_log + "\"" : "";
    // The blank before ">>" is needed: cmd takes a single digit directly in front of it as a
    // handle number, so "code 8>>" would lose the 8. Without a log, the rem line keeps the block
    // from being empty, which cmd rejects.
    const std::string failure_line =
        copy_log ? "echo Robocopy failed with exit code %copyResult% >> \"" + *copy_log + "\"" : "rem copy log unavailable";
    // start takes its first quoted argument as the window title, so the empty one keeps the
    // program's path from being read as a title.
    const std::string auto_start_line = restart ? "start /max \"\" \"" + *restart + "\"" : "rem auto start disabled";

    // The exit code is saved right after robocopy, because later commands change ERRORLEVEL, and
    // before the if, because cmd expands a whole parenthesised block when it reads it. Robocopy
    // reports failures from 8 up: 1 (files copied) goes on to the restart and the cleanup, 8
    // writes the failure line and keeps the staging folder.
    std::vector<std::string> lines{
        "@echo off",
        "timeout /t 1 /nobreak >nul",
        "taskkill /f /PID " + std::to_string(steps.tidemoverPid) + " /FI \"IMAGENAME eq Tidemover.exe\" >nul 2>&1",
        "timeout /t 2 /nobreak >nul",
        "robocopy \"" + extract + "\" \"" + install + "\" /MOVE /E /R:2 /W:2" + log_option,
        "set copyResult=%ERRORLEVEL%",
        "if %copyResult% GEQ 8 (",
        "\t" + failure_line,
        ") else (",
        "\t" + auto_start_line,
        "\trmdir \"" + extract + "\" /s /q",
        ")",
        "exit /b %copyResult%",
    };
    if (holds_non_ascii(extract + install + copy_log.value_or("") + restart.value_or("")))
        lines.insert(lines.begin() + 1, "chcp 65001>nul");
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The move runs from inside the staging folder, so find yields names such as "./bin/app", which
// are appended to install_dir, passed to the inner shell as $0; install_dir must therefore be
// absolute. Folders come first because mv needs the target's folder. With -T, a folder standing
// under the file's name is an error and the file is not moved into it. The third failure brings
// tries to 3, which sets failed and goes on to the next file. "cd /" leaves the staging folder
// before it is removed.
std::string installScriptText(const InstallSteps& steps) {
    // The same steps as the batch file. robocopy's code 8 (some files could not be copied) stands
    // for every failed move, so the copy log reads the same as on Windows.
    return "#!/bin/sh\n"
           "# Written by Tidemover: moves the staged update over the program folder.\n"
           "tidemover_pid=" + std::to_string(steps.tidemoverPid) + "\n"
           "tidemover_executable=" + shell_quoted(steps.tidemoverExecutable) + "\n"
           "extract_dir=" + shell_quoted(steps.extractDir) + "\n"
           "install_dir=" + shell_quoted(steps.installDir) + "\n"
           "copy_log=" + shell_quoted(steps.copyLogPath) + "\n"
           "restart=" + shell_quoted(steps.restartPath) + "\n"
           "sleep 1\n"
           "# Ended only while that id still is Tidemover: a reused id is spared.\n"
           "if [ \"$(readlink \"/proc/$tidemover_pid/exe\" 2>/dev/null)\" = \"$tidemover_executable\" ]; then\n"
           "\tkill -9 \"$tidemover_pid\" 2>/dev/null\n"
           "fi\n"
           "sleep 2\n"
           "copy_result=0\n"
           "if cd \"$extract_dir\"; then\n"
           "\t# Folders are merged (empty ones too), then each file replaces its namesake, with two\n"
           "\t# more tries 2 s apart when it fails.\n"
           "\tfind . -mindepth 1 -type d -exec sh -c 'for d do mkdir -p -- \"$0/$d\" || exit 1; done' \"$install_dir\" {} + ||\n"
           "\t\tcopy_result=8\n"
           "\tfind . ! -type d -exec sh -c '\n"
           "\t\tfailed=0\n"
           "\t\tfor f do\n"
           "\t\t\ttries=0\n"
           "\t\t\twhile ! mv -f -T -- \"$f\" \"$0/$f\"; do\n"
           "\t\t\t\ttries=$((tries + 1))\n"
           "\t\t\t\tif [ \"$tries\" -gt 2 ]; then failed=1; break; fi\n"
           "\t\t\t\tsleep 2\n"
           "\t\t\tdone\n"
           "\t\tdone\n"
           "\t\texit \"$failed\"' \"$install_dir\" {} + || copy_result=8\n"
           "else\n"
           "\tcopy_result=8\n"
           "fi\n"
           "if [ \"$copy_result\" -ge 8 ]; then\n"
           "\tif [ -n \"$copy_log\" ]; then\n"
           "\t\tprintf 'Robocopy failed with exit code %s \\n' \"$copy_result\" >> \"$copy_log\"\n"
           "\tfi\n"
           "else\n"
           "\tif [ -n \"$restart\" ]; then\n"
           "\t\t(cd \"$install_dir\" && setsid -f \"$restart\" </dev/null >/dev/null 2>&1)\n"
           "\tfi\n"
           "\tcd / && rm -rf -- \"$extract_dir\"\n"
           "fi\n"
           "exit \"$copy_result\"\n";
}

// The path check comes before resolveCopyLogPath because choosing a log already creates or empties
// a file. The restart path is checked even when no restart is asked for.
fs::path writeInstallBatch(InstallLog& log, const fs::path& installDir, const fs::path& extractDir,
                           const std::string& processName, const std::string& shouldAutoStart) {
    const fs::path batchPath = installDir / BATCH_FILE_NAME;
    const fs::path restartPath = installDir / platform::path_from_utf8(processName);
    check_batch_paths(installDir, extractDir, restartPath);

    InstallSteps steps;
    steps.tidemoverPid = platform::current_process_id();
    steps.tidemoverExecutable = platform::process_executable(steps.tidemoverPid);
    steps.installDir = installDir;
    steps.extractDir = extractDir;
    steps.copyLogPath = resolveCopyLogPath(log, installDir);
    // Only the exact text "y" asks for a restart; "Y", "yes" or an empty text leaves restartPath
    // unset, which turns the start line into a rem.
    if (shouldAutoStart == "y")
        steps.restartPath = restartPath;

    write_whole(batchPath, installBatchText(steps));
    if constexpr (!platform::is_windows)
        write_whole(script_path_beside(batchPath), installScriptText(steps));
    log.info("Wrote install batch: " + utf8(batchPath));
    return batchPath;
}

platform::ProcessId launchInstallBatch(InstallLog& log, const fs::path& batchPath, const fs::path& installDir) {
    platform::ProcessId started = 0;
    if constexpr (platform::is_windows) {
        // Named relative to the working folder: cmd would read "&" in an unquoted path as a second
        // command, and "%NAME%" in any path as a variable.
        const std::string name = ".\\" + utf8(batchPath.lexically_relative(installDir));
        // For "C:\R&D\_updater.bat" in "C:\R&D" the name is ".\_updater.bat". It resolves because
        // installDir is the working folder, so batchPath must lie inside it. The /d switch skips
        // cmd's AutoRun commands, and /c ends cmd when the batch file is done.
        started = platform::start_hidden(platform::command_interpreter(), {"/d", "/c", "call", name}, installDir);
        log.info("Launched install batch: " + utf8(batchPath));
    } else {
        const fs::path script = script_path_beside(batchPath);
        started = platform::start_hidden(platform::command_interpreter(), {utf8(script)}, installDir);
        log.info("Launched install batch: " + utf8(script));
    }
    return started;
}

}  // namespace pagewell::installer
