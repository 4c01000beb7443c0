/*
 * Runs the update from the command line to the hand-over. runTidemover opens the log, registers a
 * message-box handler that writes to it and turns an error escaping the install into exit code 1.
 * tidemoverMain goes through fixed steps: stop the application, clear the staging folder, unpack
 * the archives, write the batch file and start it. A step begins only when the one before it
 * succeeded, and the executable name found while stopping goes on to the batch file.
 */
#include "installer/tidemover.h"

#include "installer/install_batch.h"
#include "installer/staging.h"
#include "installer/stop_target.h"
#include "logging/logging.h"
#include "platform/platform.h"
#include "text/quote.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace pagewell::installer {

namespace fs = std::filesystem;
using platform::ProcessId;

namespace {

const char* const LOG_FILE_NAME = "Tidemover.log";
const char* const EXTRACT_FOLDER_NAME = "tmp";
const char* const APPLICATION_NAME = "Pagewell";
const unsigned MESSAGE_BOX_OK_INFORMATION = 64;

// A decimal integer with an optional sign and blanks around it.
ProcessId parse_pid(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    const std::size_t last = text.find_last_not_of(" \t\r\n\v\f");
    // For " 1234\n" the first and last positions are 1 and 4, which gives the four digits. Blank
    // text gives an empty view, which the check below rejects.
    std::string_view digits = first == std::string::npos ? std::string_view{}
                                                         : std::string_view(text).substr(first, last - first + 1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    ProcessId value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // For signed types from_chars takes a minus sign itself, so "+-5" would pass once the plus is
    // removed; the test of the front character stops it. The end test refuses "12a". It comes
    // before the range check, so an overlong number followed by letters is reported as no whole
    // number rather than as out of range.
    if (digits.empty() || digits.front() == '-' || end != digits.data() + digits.size() ||
        error == std::errc::invalid_argument)
        throw std::invalid_argument("The process id " + text::quoted_literal(text) + " is not a whole number");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("The process id " + text::quoted_literal(text) + " is out of range");
    return negative ? -value : value;
}

std::string utf8(const fs::path& path) {
    return platform::path_to_utf8(path);
}

}  // namespace

fs::path full_path(const std::string& argument) {
    fs::path path = argument.empty() ? fs::current_path() : fs::absolute(platform::path_from_utf8(argument));
    path = path.lexically_normal();
    // After a trailing separator there is no file name, so the parent path only drops the
    // separator: "/opt/app/" becomes "/opt/app". A bare root has no relative part and is left
    // alone.
    if (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    return path;
}

std::string argument_list_text(const std::vector<std::string>& args) {
    std::string text = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += text::quoted_literal(args[i]);
    }
    return text + "]";
}

std::unique_ptr<InstallLog> configureLogging(const std::vector<std::string>& args) {
    fs::path folder = fs::current_path();
    // The program's own path is entry 0, so four entries already include the install folder.
    // tidemoverMain still refuses such a list for its missing flag, and that refusal is then
    // logged in the chosen folder.
    if (args.size() >= 4) {
        try {
            const fs::path chosen = full_path(args[3]);
            fs::create_directories(chosen);
            // Assigned only once the folder exists, so a failure in either call above leaves the
            // current folder in use.
            folder = chosen;
        } catch (const std::exception&) {
            // The current folder serves instead.
        }
    }
    return std::make_unique<InstallLog>(folder / LOG_FILE_NAME);
}

int tidemoverMain(InstallLog& log, const std::vector<std::string>& args) {
    log.info(argument_list_text(args));
    if (args.size() < 5) {
        log.error("Tidemover requires pid, temp path, install dir, and auto-start flag.");
        return 2;
    }
    // A malformed id throws here, before any process is stopped or folder cleared; runTidemover
    // logs the error and returns 1.
    const ProcessId pid = parse_pid(args[1]);
    const fs::path tempPath = full_path(args[2]);
    const fs::path installDir = full_path(args[3]);
    const std::string& shouldAutoStart = args[4];
    const fs::path extractDir = installDir / EXTRACT_FOLDER_NAME;

    const StopResult stopped = stopTargetProcess(log, pid, installDir);
    if (!stopped.targetStopped) {
        log.error("Aborting install because target process could not be stopped. Archives kept in " + utf8(tempPath));
        return 1;
    }
    if (!cleanExtractDirectory(log, extractDir)) {
        log.error("Aborting install because extract directory could not be prepared. Archives kept in " +
                  utf8(tempPath));
        return 1;
    }
    // From here on, a failed install takes back what it unpacked, so the disk is left as it was
    // found (a full disk above all); the archives stay for the next attempt.
    bool staging_removed = false;
    // The flag makes a second call do nothing. That matters when a message box or log call throws
    // after the clean-up, because the catch block below then calls this again.
    const auto remove_staging = [&] {
        if (staging_removed)
            return;
        staging_removed = true;
        if (platform::remove_tree(extractDir))
            log.info("Removed extract directory of the failed install: " + utf8(extractDir));
        else
            log.error("Could not remove extract directory of the failed install: " + utf8(extractDir));
    };
    try {
        const ExtractionResult extracted = extractArchives(log, tempPath, extractDir);
        if (!extracted.errors.empty()) {
            // Cleaning up before the boxes frees the disk space even while a box is still waiting
            // for the user.
            remove_staging();
            // Each box waits for the user before the next one (on Windows).
            for (const std::string& error : extracted.errors)
                platform::message_box(error, "Error extracting", MESSAGE_BOX_OK_INFORMATION);
            return 1;
        }
        // The plans' count, which the update's check before the hand-over makes alike: folders
        // and names beginning with a full stop are no installed files.
        if (extracted.files == 0) {
            log.error("No files were extracted from " + utf8(tempPath));
            remove_staging();
            return 1;
        }
        log.info("Extraction complete: " + utf8(extractDir));
        // The staging folder must stay after a successful launch, since the batch file is given
        // its path. An error while writing or launching reaches the catch block, which removes the
        // folder and passes the error on.
        const fs::path batchPath = writeInstallBatch(log, installDir, extractDir, stopped.processName, shouldAutoStart);
        launchInstallBatch(log, batchPath, installDir);
        return 0;
    } catch (...) {
        remove_staging();
        throw;
    }
}

int runTidemover(const std::vector<std::string>& args) {
    // Until this pointer is filled there is no log to write to, so a failure to open it is
    // reported on the standard error stream.
    std::unique_ptr<InstallLog> log;
    try {
        log = configureLogging(args);
    } catch (...) {
        // Pagewell appends this stream to "Tidemover-launch.log".
        std::fprintf(stderr, "%s\n", logging::describe_error(std::current_exception()).c_str());
        return 1;
    }
    // Without a Windows desktop the boxes' texts go to the log.
    platform::set_message_box_handler([&log](const std::string& text, const std::string& caption, unsigned) {
        log->error(caption + ": " + text);
    });
    int code = 1;
    try {
        code = tidemoverMain(*log, args);
    } catch (...) {
        log->error("Error while running the program: " + logging::error_message(std::current_exception()), std::current_exception());
        code = 1;
    }
    // The handler refers to the local `log`, so it has to be removed before that pointer goes out
    // of scope; the successful and the failed run both come through here.
    platform::set_message_box_handler({});
    return code;
}

}  // namespace pagewell::installer
