// Handing a downloaded update over to the installer: Tidemover is started from the install folder,
// outside this process's console and handles, and this process then ends so that its files can be
// replaced.

#include "updates/updater.h"

#include "logging/logging.h"
#include "platform/platform.h"
#include "service/error_details.h"

#include <cstdlib>
#include <iostream>
#include <system_error>

namespace pagewell::updates {

namespace fs = std::filesystem;

namespace {

constexpr const char* INSTALLER_NAME = "Tidemover";
constexpr const char* LAUNCH_LOG_NAME = "Tidemover-launch.log";

// Absolute against the current folder, "." and ".." resolved in the text, no trailing separator.
fs::path absolute_install_dir(const std::optional<std::string>& installDir) {
    if (!installDir || installDir->empty())
        return fs::current_path();
    fs::path folder = fs::absolute(platform::path_from_utf8(*installDir)).lexically_normal();
    if (folder.filename().empty() && folder != folder.root_path())
        folder = folder.parent_path();
    return folder;
}

}  // namespace

FinalizeUpdateCommand Updater::_buildFinalizeUpdateCommand(const std::optional<std::string>& installDir,
                                                           const std::string& shouldAutoStart) const {
    FinalizeUpdateCommand built;
    built.install_dir = absolute_install_dir(installDir);
    const fs::path installer = built.install_dir / platform::executable_file_name(INSTALLER_NAME);
    built.command = {platform::path_to_utf8(installer), std::to_string(platform::current_process_id()),
                     platform::path_to_utf8(temp_dir_), platform::path_to_utf8(built.install_dir), shouldAutoStart};
    return built;
}

bool Updater::finalize_update(const std::optional<std::string>& install_dir, const std::string& should_auto_start,
                              bool exit_on_install) {
    try {
        const FinalizeUpdateCommand built = _buildFinalizeUpdateCommand(install_dir, should_auto_start);
        const fs::path installer = platform::path_from_utf8(built.command.front());
        std::error_code error;
        if (!fs::is_regular_file(installer, error)) {
            logging::root()->error("Tidemover executable was not found: {}", built.command.front());
            return false;
        }
        // The launch log is opened (and created) for the start and closed here once the installer
        // holds its own copy of it.
        const std::vector<std::string> arguments(built.command.begin() + 1, built.command.end());
        platform::start_detached(installer, arguments, built.install_dir, built.install_dir / LAUNCH_LOG_NAME);
    } catch (...) {
        try {
            const std::string description = service::describe_current_exception();
            std::cerr << description << std::endl;
            logging::root()->error("Failed to launch Tidemover\n{}", description);
        } catch (...) {
        }
        return false;
    }
    if (!exit_on_install)
        return true;
    // Nothing else of this process may run now: no window closes, no thread is waited for and no
    // exit handler runs; the installer stops whatever would still be here.
    logging::shutdown_logging();
    std::_Exit(0);
}

}  // namespace pagewell::updates
