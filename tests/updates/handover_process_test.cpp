// The hand-over as a process: the real window of a running program starts the installer (the
// process probe standing in for Tidemover) and the program ends at once.

#include "platform/platform.h"
#include "support/child_processes.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace {

std::string u(const fs::path& path) {
    return platform::path_to_utf8(path);
}

}  // namespace

TEST(HandoverProcessTest, TheInstallerOutlivesTheProgramThatEndsAtOnceWithItsDatabaseClosed) {
    pw_test::TempDir dir{"pwhandover"};
    pw_test::ScopedTempFolder temp_folder{dir / "temp"};
    fs::create_directories(dir / "temp");
    pw_test::ProcessesEndedAtExit started;
    const fs::path install = dir / "Pagewell Program";
    fs::create_directories(install);
    const fs::path installer = install / platform::executable_file_name("Tidemover");
    fs::copy_file(pw_test::probe_program(), installer);
    const fs::path state = dir / "state";

    ASSERT_EQ(pw_test::run_to_end(platform::path_from_utf8(HANDOVER_PROBE), {u(install), u(state)}, dir.path()), 0);
    // "pid <id>", then the database's state when the logging was shut down.
    std::istringstream lines(pw_test::read_file(state));
    std::string pid_line, database_line, rest;
    std::getline(lines, pid_line);
    std::getline(lines, database_line);
    std::getline(lines, rest, '\0');
    ASSERT_EQ(pid_line.rfind("pid ", 0), 0u) << pid_line;
    EXPECT_EQ(database_line, "database closed");
    EXPECT_EQ(rest, "") << "the program went on after the hand-over";

    const pw_test::ProbeRecord record = pw_test::read_record(install / "installer-record.txt");
    const platform::ProcessId installer_pid = started.add(std::stoll(record.lines.at("pid")));
    EXPECT_TRUE(pw_test::is_running(installer_pid)) << "the installer outlives the program";
    // The program folder as the program knows it: absolute, links resolved.
    const fs::path program_dir = fs::weakly_canonical(install);
    EXPECT_EQ(record.args, (std::vector<std::string>{u(program_dir / installer.filename()), pid_line.substr(4),
                                                     u(platform::user_temp_dir() / "temp-PW" / "pagewell"),
                                                     u(program_dir), "y"}));
    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(record.lines.at("cwd")), install));
    EXPECT_EQ(record.lines.at("fds"), "0 1 2");
    EXPECT_EQ(record.lines.at("std 1"), (install / "Tidemover-launch.log").native());
    EXPECT_EQ(record.lines.at("std 2"), (install / "Tidemover-launch.log").native());
    EXPECT_EQ(pw_test::read_file(install / "Tidemover-launch.log"), "probe out\nprobe err\n");
    EXPECT_TRUE(fs::exists(install / "db-dev.dat"));
}
