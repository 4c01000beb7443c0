// Start-up with the real main window, as a process.

#include "child_process.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

TEST(WindowStartup, ADatabaseFileThatIsNoDatabaseEndsStartUpWithStatusOne) {
    pw_test::TempDir dir;
    // Written under the name that start-up will open, so it meets this file instead of creating a
    // fresh database.
    pw_test::write_file(dir / "db-dev.dat", std::string(4096, 'x'));
    const auto result = pw_test::run_child(WINDOW_PROBE, {dir.path().string()}, {{"PAGEWELL_ENV", std::nullopt}});
    EXPECT_EQ(result.status, 1) << result.errors;

    const auto lines = pw_test::log_lines(dir / "pagewell-dev.log");
    // Exactly one such line is expected: none would mean that the failure went unlogged, two that
    // it was reported twice on its way out.
    const auto critical = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" CRITICAL root [MainThread]: Uncaught exception") != std::string::npos;
    });
    EXPECT_EQ(critical, 1) << pw_test::read_file(dir / "pagewell-dev.log");
    EXPECT_EQ(pw_test::read_file(dir / "db-dev.dat"), std::string(4096, 'x')) << "the file is left as it was";
}

}  // namespace
