// The hand-over as a process: the real window of a running program starts the installer (the
// process probe standing in for Tidemover) and the program ends at once.

#include "handover_fixture.h"

using namespace pw_handover_test;

TEST(HandoverProcessTest, TheInstallerOutlivesTheProgramThatEndsAtOnceWithItsDatabaseClosed) {
    HandoverFolders folders;
    const fs::path& install = folders.install;
    const fs::path& installer = folders.installer;

    ASSERT_EQ(folders.run_probe(), 0);
    const auto [pid_line, database_line, rest] = folders.state_lines();
    ASSERT_EQ(pid_line.rfind("pid ", 0), 0u) << pid_line;
    EXPECT_EQ(database_line, "database closed");
    EXPECT_EQ(rest, "") << "the program went on after the hand-over";

    const pw_test::ProbeRecord record = pw_test::read_record(install / "installer-record.txt");
    const platform::ProcessId installer_pid = folders.started.add(std::stoll(record.lines.at("pid")));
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
