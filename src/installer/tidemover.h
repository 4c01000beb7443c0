#pragma once

// The Tidemover program: started by Pagewell with the application's process id, the download
// folder, the program folder and the restart flag, it stops the application, unpacks the update
// into the staging folder and hands over to the install batch file.
//
// Exit codes: 0 the batch file was started; 1 the install was aborted (or the log could not be
// opened); 2 fewer than four arguments.

#include "installer/install_log.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pagewell::installer {

// `args` hold the program's own path first, then its arguments (UTF-8).

// Opens "Tidemover.log" in the folder of the third argument (created when missing), else in the
// current folder. Throws when the log cannot be opened.
std::unique_ptr<InstallLog> configureLogging(const std::vector<std::string>& args);

// The install sequence; returns the exit code. Errors it does not handle reach the caller.
int tidemoverMain(InstallLog& log, const std::vector<std::string>& args);

// The whole program: the log, the install sequence, and the report of any error that escapes it.
int runTidemover(const std::vector<std::string>& args);

// A path argument made absolute against the current folder and normalised, without a trailing
// separator (except after a root).
std::filesystem::path full_path(const std::string& argument);

// The argument list as the first log entry shows it: ['C:\\P\\Tidemover.exe', '1234', ...].
std::string argument_list_text(const std::vector<std::string>& args);

}  // namespace pagewell::installer
