// The installer tests' program. Besides running the tests it has helper modes, in which a test
// starts it as the process that stops the application, as Tidemover would be:
//
//   installer_tests --stop-target PID INSTALL_DIR LOG RESULT
//   installer_tests --stop-target-sparing PID INSTALL_DIR LOG RESULT   (never kills PID itself)
//
// PID "@FILE" waits for FILE and reads the id from it. RESULT receives the process name and "1" or
// "0" for whether it counts as stopped.

#include "installer/stop_target.h"
#include "support/child_processes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace {

int stop_target(const std::vector<std::string>& args) {
    const bool sparing = args[1] == "--stop-target-sparing";
    const std::string pid_text = args[2][0] == '@'
                                     ? pw_test::wait_for_file(platform::path_from_utf8(args[2].substr(1)))
                                     : args[2];
    const platform::ProcessId pid = std::stoll(pid_text);
    pagewell::installer::InstallLog log(platform::path_from_utf8(args[4]));
    const auto kill = [&](platform::ProcessId victim) {
        if (!sparing || victim != pid)
            platform::kill_process(victim);
    };
    const auto result = pagewell::installer::stopTargetProcess(log, pid, platform::path_from_utf8(args[3]), kill);
    const fs::path result_path = platform::path_from_utf8(args[5]);
    {
        std::ofstream out(fs::path(result_path) += ".part", std::ios::binary);
        out << result.processName << "\n" << (result.targetStopped ? "1" : "0") << "\n";
    }
    fs::rename(fs::path(result_path) += ".part", result_path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    if (args.size() == 6 && (args[1] == "--stop-target" || args[1] == "--stop-target-sparing"))
        return stop_target(args);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
