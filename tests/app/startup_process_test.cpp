// The start-up sequence as a process: exit statuses, the standard error stream, the log file and
// the event loop's handling of errors, through the start-up probe (see startup_probe.cpp).

#include "child_process.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

namespace fs = std::filesystem;
using pw_test::is_record;
using pw_test::log_lines;
using pw_test::read_file;
using pw_test::run_child;

// The release tests run a copy of this executable from a temporary folder, because a release build
// takes the folder of its executable as the program folder.
const fs::path probe = STARTUP_PROBE;

// An empty optional removes the variable from the child's environment, while an empty string keeps
// it set with no text. The two differ: the first starts the dev environment, the second is refused
// with status 1.
pw_test::EnvChanges pagewell_env(std::optional<std::string> value) {
    return {{"PAGEWELL_ENV", std::move(value)}};
}

std::string folder(const pw_test::TempDir& dir) {
    return dir.path().string();
}

TEST(StartupProcess, DevelopmentBuildRunsInTheEnvironmentOfPagewellEnv) {
    struct Case {
        std::optional<std::string> pagewell_env;
        std::string title, log, env;
    };
    const Case cases[] = {
        {std::nullopt, "Pagewell [dev]", "pagewell-dev.log", "dev"},
        {"test", "Pagewell [test]", "pagewell-test.log", "test"},
        {"main", "Pagewell", "pagewell.log", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        pw_test::TempDir dir;
        // Status 0 needs the whole path to work: the window is made, the event loop runs its
        // deferred call, and that call destroys the window, which ends the loop.
        auto result = run_child(probe, {folder(dir), "close"}, pagewell_env(c.pagewell_env));
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(read_file(dir / "title.txt"), c.title);
        auto lines = log_lines(dir / c.log);
        ASSERT_EQ(lines.size(), 1u);
        // The probe leaves the version alone unless it gets the release arguments, so 0.0.0 is the
        // default of the build settings.
        const std::string first = "INFO root [MainThread]: Starting Pagewell 0.0.0 (" + c.env + ")";
        EXPECT_TRUE(is_record(lines[0], first)) << lines[0];
        // A development build also logs to the console.
        EXPECT_NE(result.errors.find(first), std::string::npos) << result.errors;
    }
}

TEST(StartupProcess, InvalidPagewellEnvEndsWithStatusOneAndItsMessageOnly) {
    // Matching is exact: a capital letter, a leading space and an empty value are all refused,
    // with no trimming or case folding.
    for (const char* value : {"Main", " main", "", "it's"}) {
        SCOPED_TRACE(value);
        pw_test::TempDir dir;
        auto result = run_child(probe, {folder(dir), "close"}, pagewell_env(value));
        EXPECT_EQ(result.status, 1);
        // The message shows the value in single quotes, except that a value holding a single quote
        // gets double ones: Main appears as 'Main', but it's appears as "it's".
        const std::string shown = std::string(value) == "it's" ? "\"it's\"" : "'" + std::string(value) + "'";
        // Comparing the entire stream, not searching in it, also rules out a log record or a
        // second message.
        EXPECT_EQ(result.errors, "PAGEWELL_ENV must be one of dev, test, main, got " + shown + ".\n");
        EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing may be written";
    }
}

TEST(StartupProcess, ReleaseBuildIgnoresPagewellEnvAndLivesBesideItsExecutable) {
    pw_test::TempDir dir;
    const fs::path copy = dir / probe.filename();
    fs::copy_file(probe, copy);
    // Passed as the program folder argument, which a release build must ignore. It has to be still
    // empty at the end.
    pw_test::TempDir unused;
    // "Main" would stop a development build and "dev" would select another log, so together they
    // show that the variable is neither checked nor used. Both runs share one folder on purpose.
    for (const char* value : {"Main", "dev"}) {
        auto result = run_child(copy, {folder(unused), "close", "release", "test", "2.3.4"}, pagewell_env(value));
        EXPECT_EQ(result.status, 0) << result.errors;
        // A release build keeps its records off the console.
        EXPECT_EQ(result.errors.find("Starting"), std::string::npos) << result.errors;
    }
    EXPECT_EQ(read_file(dir / "title.txt"), "Pagewell [test]");
    auto lines = log_lines(dir / "pagewell-test.log");
    // One start record per run: the second run appended to the log instead of replacing it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_record(lines[1], "INFO root [MainThread]: Starting Pagewell 2.3.4 (test)")) << lines[1];
    EXPECT_TRUE(fs::is_empty(unused.path()));
}

TEST(StartupProcess, ReleaseBuildLogsAToolkitAssertionAsAnErrorAndGoesOnWithoutABox) {
    pw_test::TempDir dir;
    const fs::path copy = dir / probe.filename();
    fs::copy_file(probe, copy);
    pw_test::TempDir unused;
    // Status 3 would be the probe's own end after waiting 30 s for a box to be answered.
    auto result = run_child(copy, {folder(unused), "assert", "release", "test", "2.3.4"}, pagewell_env(std::nullopt));
    EXPECT_EQ(result.status, 0) << result.errors;
    auto lines = log_lines(dir / "pagewell-test.log");
    // The start record and one assertion record. The failure message prints the whole log, since a
    // wrong count alone says little.
    ASSERT_EQ(lines.size(), 2u) << read_file(dir / "pagewell-test.log");
    // "... ERROR root [MainThread]: Toolkit assertion failed at <file>(<line>) in <function>(): "<condition>": <message>"
    const std::regex record(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} ERROR root \[MainThread\]: )"
                            R"(Toolkit assertion failed at .*startup_probe\.cpp\(\d+\) in .+\(\): )"
                            R"("probe_value == 2": raised on purpose$)");
    // regex_match must cover the full line, so text after the message would fail too.
    EXPECT_TRUE(std::regex_match(lines[1], record)) << lines[1];
}

TEST(StartupProcess, WindowThatCannotBeMadeIsLoggedAndEndsWithStatusOne) {
    pw_test::TempDir dir;
    auto result = run_child(probe, {folder(dir), "window-fails"}, pagewell_env(std::nullopt));
    EXPECT_EQ(result.status, 1);
    auto lines = log_lines(dir / "pagewell-dev.log");
    // The start record, the critical record and the line with the exception's type and text. That
    // last line carries no time stamp, so it is compared word for word.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_record(lines[1], "CRITICAL root [MainThread]: Uncaught exception")) << lines[1];
    EXPECT_EQ(lines[2], "std::runtime_error: unable to open database file");
}

TEST(StartupProcess, ErrorsOfHandlersTimersAndDeferredCallsAreLoggedAndTheLoopGoesOn) {
    pw_test::TempDir dir;
    auto result = run_child(probe, {folder(dir), "handlers-throw"}, pagewell_env(std::nullopt));
    // The window closed itself after the errors: the loop went on and ended normally.
    EXPECT_EQ(result.status, 0) << result.errors;
    auto lines = log_lines(dir / "pagewell-dev.log");
    std::vector<std::string> errors;
    // Starts after the start record and stops one short of the end, so that lines[i + 1] exists.
    // Writing i + 1 < size also avoids the unsigned wrap-around of size - 1 on an empty log.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (is_record(lines[i], "CRITICAL root [MainThread]: Uncaught exception"))
            errors.push_back(lines[i + 1]);
    }
    // The three errors come from different event sources, so the test does not depend on the order
    // in which they are logged.
    std::sort(errors.begin(), errors.end());
    const std::vector<std::string> expected = {"std::logic_error: from an event handler",
                                               "std::out_of_range: from a timer",
                                               "std::runtime_error: from a deferred call"};
    EXPECT_EQ(errors, expected) << read_file(dir / "pagewell-dev.log");
    // One start record plus two lines for each of three errors: 1 + 3 * 2 = 7.
    EXPECT_EQ(lines.size(), 7u);
}

TEST(StartupProcess, LogFileThatCannotBeOpenedDoesNotStopTheProgram) {
    pw_test::TempDir dir;
    // A directory that already has the log's name makes opening the file fail on every platform,
    // without touching permissions.
    fs::create_directory(dir / "pagewell-dev.log");
    auto result = run_child(probe, {folder(dir), "close"}, pagewell_env(std::nullopt));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(read_file(dir / "title.txt"), "Pagewell [dev]");
    EXPECT_TRUE(fs::is_empty(dir / "pagewell-dev.log"));
    // The console output of a development build still gets the start record when the file cannot
    // be opened.
    EXPECT_NE(result.errors.find("INFO root [MainThread]: Starting Pagewell 0.0.0 (dev)"), std::string::npos);
}

#ifndef _WIN32
// Without either display variable the toolkit has no screen to connect to. Windows needs no such
// variable, so the test is left out there.
TEST(StartupProcess, ToolkitThatCannotStartIsLoggedAndEndsWithStatusOne) {
    pw_test::TempDir dir;
    auto result = run_child(probe, {folder(dir), "close"},
                            {{"PAGEWELL_ENV", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(result.status, 1);
    // The window factory writes the title before anything else, so a missing title.txt shows that
    // it was never called.
    EXPECT_FALSE(fs::exists(dir / "title.txt"));
    auto lines = log_lines(dir / "pagewell-dev.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_record(lines[1], "CRITICAL root [MainThread]: Uncaught exception")) << lines[1];
}
#endif

}  // namespace
