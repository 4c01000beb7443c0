/*
 * Calls start_before_toolkit inside the test process, with no window, over a temporary program
 * folder. The result is an exit status when start-up must stop and an empty optional when it may
 * go on, and error text lands in the string stream that the test hands in. A refused environment
 * name must leave the folder empty, while an accepted one fixes the app directory and opens the
 * log named after that environment.
 */
#include "app/startup_core.h"

#include "support/log_lines.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pagewell::app {
namespace {

namespace fs = std::filesystem;

BuildSettings development_build(const fs::path& program_dir) {
    BuildSettings build;
    build.source_dir = platform::path_to_utf8(program_dir);
    return build;
}

TEST(StartBeforeToolkit, InvalidEnvironmentEndsWithStatusOneBeforeAnyLogLine) {
    pw_test::TempDir dir;
    std::ostringstream err;
    EXPECT_EQ(start_before_toolkit(development_build(dir.path()), std::string("Main"), err), 1);
    EXPECT_EQ(err.str(), "PAGEWELL_ENV must be one of dev, test, main, got 'Main'.\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(StartBeforeToolkit, FixesTheSettingsAndWritesTheFirstLogLine) {
    struct Case {
        std::optional<std::string> pagewell_env;
        std::string log, first;
    };
    const Case cases[] = {
        {std::nullopt, "pagewell-dev.log", "INFO root [MainThread]: Starting Pagewell 0.0.0 (dev)"},
        {"test", "pagewell-test.log", "INFO root [MainThread]: Starting Pagewell 0.0.0 (test)"},
        {"main", "pagewell.log", "INFO root [MainThread]: Starting Pagewell 0.0.0 (main)"},
    };
    for (const Case& c : cases) {
        pw_test::TempDir dir;
        std::ostringstream err;
        EXPECT_EQ(start_before_toolkit(development_build(dir.path()), c.pagewell_env, err), std::nullopt);
        EXPECT_EQ(err.str(), "");
        // Resolving links on the expected side matters where the temporary folder is itself
        // reached through a symbolic link.
        EXPECT_EQ(get_app_dir(), fs::canonical(dir.path()));
        auto lines = pw_test::log_lines(dir / c.log);
        ASSERT_EQ(lines.size(), 1u) << c.log;
        EXPECT_TRUE(pw_test::is_record(lines[0], c.first)) << lines[0];
    }
}

}  // namespace
}  // namespace pagewell::app
