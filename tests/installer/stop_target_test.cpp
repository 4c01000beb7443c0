/*
 * Tests stopTargetProcess against real processes. StopFixture copies the probe program under the
 * application's name into a program folder. What may be stopped depends on who calls the function,
 * so several tests start this test program again in its helper mode, which makes the call and
 * leaves the outcome in a result file. A test waits for that file first and then reads the log and
 * looks at which processes still run.
 */
#include "installer/stop_target.h"
#include "log_entries.h"
#include "support/child_processes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using pagewell::installer::InstallLog;
using pagewell::installer::stopTargetProcess;
using platform::ProcessId;

namespace {

const std::string pagewell_name = platform::executable_file_name("Pagewell");

// A program folder holding a stand-in for the application (the probe under the application's
// name), and the files of one stopping run beside it.
struct StopFixture {
    pw_test::TempDir dir{"pwstop"};
    // The name has a space and a letter outside ASCII, so the paths have to survive both the
    // passing of arguments and the change to UTF-8.
    fs::path install = dir / platform::path_from_utf8("Program Folder Ü");
    fs::path standin = install / pagewell_name;
    fs::path log_path = dir / "Tidemover.log";
    fs::path result_path = dir / "result";
    fs::path ids_path = dir / "ids";
    // Declared after dir and so destroyed before it: the processes run from a program inside that
    // folder.
    pw_test::ProcessesEndedAtExit started;

    StopFixture() {
        fs::create_directories(install);
        fs::copy_file(pw_test::probe_program(), standin);
    }

    // This test program in its helper mode, stopping `pid`.
    std::vector<std::string> helper_args(const std::string& pid, bool sparing = false) const {
        // Together with the program's own name these make the six arguments that main looks for
        // before it enters the helper mode.
        return {sparing ? "--stop-target-sparing" : "--stop-target", pid, platform::path_to_utf8(install),
                platform::path_to_utf8(log_path), platform::path_to_utf8(result_path)};
    }

    static fs::path helper_program() { return platform::process_executable(platform::current_process_id()); }

    // The stand-in, started by the test, starting two sleeping children and then the helper,
    // which stops the stand-in as Tidemover does. Returns the stand-in, its children and the helper.
    std::vector<ProcessId> start_application_with_helper(bool sparing = false) {
        // The ids file comes first, then the program to start with its arguments. The
        // application's id is not known until it runs, so "{app-pid}" marks the place where the
        // probe puts it.
        std::vector<std::string> args{"app", platform::path_to_utf8(ids_path), platform::path_to_utf8(helper_program())};
        for (const std::string& arg : helper_args("{app-pid}", sparing))
            args.push_back(arg);
        std::vector<ProcessId> ids{started.add(platform::start_hidden(standin, args, install))};
        // These processes are children of the application, not of the test, so their ids can only
        // be learned from the file. One id from the start above and three from the file make the
        // four that callers expect.
        for (const ProcessId id : pw_test::read_ids(pw_test::wait_for_file(ids_path)))
            ids.push_back(started.add(id));
        return ids;
    }

    std::pair<std::string, bool> result(double seconds = 30) const {
        const std::string text = pw_test::wait_for_file(result_path, seconds);
        const std::size_t line_end = text.find('\n');
        // A text without a line end gives an empty name and false. That equals none of the
        // expected pairs, so the comparison in the test fails.
        if (line_end == std::string::npos)
            return {"", false};
        return {text.substr(0, line_end), text.substr(line_end + 1) == "1\n"};
    }

    std::vector<std::string> entries() const { return pw_test::install_log_entries(log_path); }
};

bool has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

}  // namespace

TEST(StopTargetProcessTest, EndsTheApplicationAndItsChildrenButSparesTheCaller) {
    StopFixture f;
    const std::vector<ProcessId> ids = f.start_application_with_helper();
    ASSERT_EQ(ids.size(), 4u);
    const ProcessId app = ids[0], first = ids[1], second = ids[2], helper = ids[3];

    // The helper writes its result after stopTargetProcess has returned, so this wait has to come
    // before the log is read.
    EXPECT_EQ(f.result(), std::make_pair(pagewell_name, true));
    const std::vector<std::string> entries = f.entries();
    EXPECT_EQ(entries.front(), "INFO: Stopping " + pagewell_name + " (" + std::to_string(app) + ")");
    EXPECT_TRUE(has(entries, "INFO: Killed child process " + std::to_string(first)));
    EXPECT_TRUE(has(entries, "INFO: Killed child process " + std::to_string(second)));
    EXPECT_TRUE(has(entries, "INFO: Skipped updater process " + std::to_string(helper)));
    EXPECT_EQ(entries.back(), "INFO: Target process stopped.");
    // The helper is itself a child of the application, but it was spared and ends on its own. The
    // other three must be gone by then.
    platform::wait_process(helper, 30);
    for (const ProcessId pid : {app, first, second})
        EXPECT_FALSE(pw_test::is_running(pid)) << pid;
}

TEST(StopTargetProcessTest, AnApplicationThatHasAlreadyExitedCountsAsStopped) {
    StopFixture f;
    const ProcessId ended = f.started.add(platform::start_hidden(f.standin, {"exit"}, f.install));
    platform::wait_process(ended, 30);
    pw_test::end_process(ended);  // collected, so the id is free
    InstallLog log(f.log_path);
    const auto result = stopTargetProcess(log, ended, f.install);
    // The name is still reported although there is no process left to ask for it.
    EXPECT_EQ(result.processName, pagewell_name);
    EXPECT_TRUE(result.targetStopped);
    EXPECT_EQ(f.entries(), std::vector<std::string>{"INFO: Target process already exited: " + std::to_string(ended)});
}

TEST(StopTargetProcessTest, RefusesTheCallerItselfAndWhatTheCallerStarted) {
    StopFixture f;
    // The child runs from the program folder under the application's name, so it is refused for
    // its descent alone.
    const ProcessId child = f.started.add(platform::start_hidden(f.standin, {"sleep"}, f.install));
    // The calls are made in the test process itself: if the first id were not refused, the test
    // run would end here.
    for (const ProcessId pid : {platform::current_process_id(), child}) {
        InstallLog log(f.log_path);
        const auto result = stopTargetProcess(log, pid, f.install);
        EXPECT_EQ(result.processName, pagewell_name);
        EXPECT_FALSE(result.targetStopped);
        // The log is still open at this point, so an entry has to reach the file as soon as it is
        // logged.
        EXPECT_EQ(f.entries().back(), "ERROR: Refusing to stop protected updater process: " + std::to_string(pid));
    }
    EXPECT_TRUE(pw_test::is_running(child));
}

// The id of an application that ended long ago may have gone to another program: it is left alone.
TEST(StopTargetProcessTest, AProcessOutsideTheProgramFolderUnderThatIdIsLeftRunning) {
    StopFixture f;
    // Started from the probe's own place and not from the copy, yet with the program folder as its
    // current folder: the place of the executable decides.
    const ProcessId other = f.started.add(platform::start_hidden(pw_test::probe_program(), {"sleep"}, f.install));
    // The helper has to make this call. For the test the process is a child of its own and would
    // be refused, as the test above shows.
    f.started.add(platform::start_hidden(StopFixture::helper_program(), f.helper_args(std::to_string(other)), f.install));
    EXPECT_EQ(f.result(), std::make_pair(pagewell_name, true));
    EXPECT_EQ(f.entries(), std::vector<std::string>{"INFO: Target process already exited: " + std::to_string(other)});
    EXPECT_TRUE(pw_test::is_running(other));
}

TEST(StopTargetProcessTest, AProcessStartedAfterTheCallerUnderThatIdIsLeftRunning) {
    StopFixture f;
    const fs::path pid_file = f.dir / "later.pid";
    // The helper must be the older process, so it starts before the id exists and waits for the
    // file that will hold it.
    f.started.add(platform::start_hidden(StopFixture::helper_program(),
                                         f.helper_args("@" + platform::path_to_utf8(pid_file)), f.install));
    // Clearly later than the helper, even by a coarse process clock.
    std::this_thread::sleep_for(std::chrono::milliseconds{200});
    // This process does run from the program folder, so its later start is what tells it from the
    // application.
    const ProcessId later = f.started.add(platform::start_hidden(f.standin, {"sleep"}, f.install));
    // Renamed into place, so the helper never reads it half written.
    pw_test::write_file(fs::path(pid_file) += ".part", std::to_string(later));
    fs::rename(fs::path(pid_file) += ".part", pid_file);
    EXPECT_EQ(f.result(), std::make_pair(pagewell_name, true));
    EXPECT_EQ(f.entries(), std::vector<std::string>{"INFO: Target process already exited: " + std::to_string(later)});
    EXPECT_TRUE(pw_test::is_running(later));
}

TEST(StopTargetProcessTest, AnApplicationThatOutlivesTheWaitIsATimeOut) {
    StopFixture f;
    // In the sparing mode the helper's kill passes over the application but still ends its
    // children, so the wait for the application runs out.
    const std::vector<ProcessId> ids = f.start_application_with_helper(true);
    ASSERT_EQ(ids.size(), 4u);
    const ProcessId app = ids[0];
    // The time-out inside the call takes 10 s by itself, so the result gets more time than the
    // usual 30 s.
    EXPECT_EQ(f.result(60), std::make_pair(pagewell_name, false));
    const std::vector<std::string> entries = f.entries();
    EXPECT_TRUE(has(entries, "INFO: Killed child process " + std::to_string(ids[1])));
    EXPECT_EQ(entries.back(), "ERROR: Timed out while stopping target process: " + std::to_string(app));
    // The kind and text of the error stand in a description line, which install_log_entries leaves
    // out, so the raw lines are read.
    const std::vector<std::string> lines = pw_test::install_log_lines(f.log_path);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "pagewell::platform::ProcessTimeout: process " + std::to_string(app) +
                                " still runs after 10 s");
    EXPECT_TRUE(pw_test::is_running(app));
}
