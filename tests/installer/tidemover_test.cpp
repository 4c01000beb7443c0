// The Tidemover program itself, started as Pagewell starts it.

#include "full_disk.h"
#include "installer/tidemover.h"
#include "log_entries.h"
#include "platform/platform.h"
#include "support/child_processes.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"
#include "service/download_errors.h"
#include "text/quote.h"
#include "updates/archive_check.h"
#include "updates/uninstallable_archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using pagewell::text::quoted_literal;
using platform::ProcessId;

namespace {

const std::string pagewell_name = platform::executable_file_name("Pagewell");
const std::string tidemover_name = platform::executable_file_name("Tidemover");
const std::string too_few = "ERROR: Tidemover requires pid, temp path, install dir, and auto-start flag.";

std::string u(const fs::path& path) {
    return platform::path_to_utf8(path);
}

bool has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// For entries whose end varies, such as a member's name or an error text. An entry counts when it
// begins with start.
std::size_t count_starting(const std::vector<std::string>& entries, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.rfind(start, 0) == 0;
    }));
}

// A program folder holding Tidemover and a stand-in for the application, a download folder and a
// temporary folder of its own. Wine's cmd cannot switch to UTF-8 (chcp 65001), so there the
// program folder's name stays ASCII.
struct InstallRun {
    // The paths below are built from dir, so it has to stay the first member.
    pw_test::TempDir dir{"pwtidemover"};
    fs::path install = dir / platform::path_from_utf8(platform::is_windows ? "Pagewell Program" : "Pagewell Ü");
    fs::path download = dir / "download";
    fs::path temp = dir / "temp";
    fs::path tidemover = install / tidemover_name;
    fs::path standin = install / pagewell_name;
    // Tidemover logs in the folder given as its third argument, or in the current folder if there
    // is none. run() starts it in install, so the log lands here in both cases.
    fs::path log_path = install / "Tidemover.log";
    // Empty when the run keeps the test's own temporary folder. Declared after dir, so it is
    // destroyed before the folder that it points into is removed.
    std::optional<pw_test::ScopedTempFolder> temp_folder;
    pw_test::ProcessesEndedAtExit started;

    // Runs side by side keep the test's temporary folder: each would point it into the last one's.
    explicit InstallRun(bool own_temporary_folder = true) {
        if (own_temporary_folder)
            temp_folder.emplace(temp);
        fs::create_directories(install);
        fs::create_directories(download);
        fs::create_directories(temp);
        // The path of the built program comes in as a macro and is made absolute. Tidemover runs
        // from a copy inside the program folder, beside the application.
        fs::copy_file(fs::absolute(platform::path_from_utf8(PAGEWELL_TIDEMOVER)), tidemover);
        fs::copy_file(pw_test::probe_program(), standin);
    }

    void add_update(const std::vector<pw_test::ZipMember>& members) const {
        // A run has one archive under one fixed name, which the tests look up again to see whether
        // it was kept or removed.
        pw_test::write_file(download / "3f1c6a52e8a94c1f9d1e4b7a0c2d5e6f", pw_test::make_zip(members));
    }

    // The id of a process that has ended, as the application's usually has when Tidemover looks.
    ProcessId ended_pid() const {
        // A real process is started and ended to get an id that was in use, instead of making up a
        // number that might belong to a running program.
        const ProcessId pid = platform::start_hidden(pw_test::probe_program(), {"exit"}, dir.path());
        pw_test::end_process(pid);
        return pid;
    }

    int run(const std::vector<std::string>& args) const { return pw_test::run_to_end(tidemover, args, install); }

    std::vector<std::string> standard_args(ProcessId pid, const std::string& restart) const {
        // The order is the one that too_few names: process id, download folder, program folder and
        // the flag that says whether the application is started again.
        return {std::to_string(pid), u(download), u(install), restart};
    }

    std::vector<std::string> entries() const { return pw_test::install_log_entries(log_path); }

    // The install steps that Tidemover started have ended once the staging folder is gone or the
    // copy log holds the failure line. They are collected (they were Tidemover's child).
    void wait_for_install_steps() const {
        // Gives up after 60 s without a word; the checks that follow the call then show that the
        // steps did not finish.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{60};
        const auto failure_written = [&] {
            std::error_code ec;
            // For a file that does not exist, file_size sets ec and returns the largest value
            // there is. That is above 0, so ec has to be looked at as well.
            return fs::file_size(install / "copy.log", ec) > 0 && !ec;
        };
        while (fs::exists(install / "tmp") && !failure_written() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
        // The last lines of the batch file or script run after that.
        std::this_thread::sleep_for(std::chrono::milliseconds{500});
        pw_test::collect_ended_children();
    }
};

}  // namespace

TEST(TidemoverProgramTest, WithoutArgumentsLogsInTheCurrentFolderAndEndsWithTwo) {
    InstallRun r;
    // Too few arguments end with 2, while a run that fails later on ends with 1.
    EXPECT_EQ(r.run({}), 2);
    const std::vector<std::string> lines = pw_test::install_log_lines(r.log_path);
    ASSERT_EQ(lines.size(), 2u);
    // "INFO: ['<program>']. 2026-03-01 09:30:05,123": only the time may differ.
    const std::string first = "INFO: [" + quoted_literal(u(r.tidemover)) + "]. ";
    EXPECT_EQ(lines[0].substr(0, first.size()), first);
    // The 23 characters are the time: 10 for the date, a space, 8 for hours, minutes and seconds,
    // and 4 for the comma with the milliseconds.
    EXPECT_EQ(lines[0].size(), first.size() + 23);
    EXPECT_EQ(r.entries().at(1), too_few);
}

TEST(TidemoverProgramTest, WithThreeArgumentsLogsInTheFolderOfTheThird) {
    InstallRun r;
    fs::create_directories(r.dir / "work");
    // The third argument is relative and starts from "work", so "../new logs/here" leads to a
    // folder beside it. That folder does not exist yet, and Tidemover has to make it. The fourth
    // argument is absent, so the exit code is still 2.
    EXPECT_EQ(pw_test::run_to_end(r.tidemover, {"12", "dl", "../new logs/here"}, r.dir / "work"), 2);
    const fs::path log = r.dir / "new logs" / "here" / "Tidemover.log";
    ASSERT_TRUE(fs::exists(log));
    // The arguments are logged as they were given, with "../" still in the path and not as the
    // folder it leads to.
    EXPECT_EQ(pw_test::install_log_entries(log),
              (std::vector<std::string>{"INFO: [" + quoted_literal(u(r.tidemover)) + ", '12', 'dl', '../new logs/here']",
                                        too_few}));
    EXPECT_FALSE(fs::exists(r.dir / "work" / "Tidemover.log"));
}

TEST(TidemoverProgramTest, ALogThatCannotBeOpenedEndsWithOneBeforeAnythingElse) {
    InstallRun r;
    // A folder under the log's name cannot be opened as a file. All else is in order, with a
    // running application, an archive and full arguments, so the checks below show that Tidemover
    // ended before it used them.
    fs::create_directory(r.log_path);
    const ProcessId app = r.started.add(platform::start_hidden(r.standin, {"sleep"}, r.install));
    r.add_update({{"notes.txt", "new"}});
    EXPECT_EQ(r.run(r.standard_args(app, "y")), 1);
    EXPECT_TRUE(pw_test::is_running(app));
    EXPECT_FALSE(fs::exists(r.install / "tmp"));
}

TEST(TidemoverProgramTest, AnIdThatIsNoNumberEndsWithOneAndStopsNothing) {
    InstallRun r;
    const ProcessId app = r.started.add(platform::start_hidden(r.standin, {"sleep"}, r.install));
    r.add_update({{"notes.txt", "new"}});
    // "12ab" begins with digits, so a conversion that stops at the first other character would
    // take it for process 12.
    EXPECT_EQ(r.run({"12ab", u(r.download), u(r.install), "y"}), 1);
    const std::vector<std::string> entries = r.entries();
    // One entry with the arguments and one with the error: neither the stopping nor the extraction
    // has logged anything.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], "ERROR: Error while running the program: The process id '12ab' is not a whole number");
    EXPECT_TRUE(pw_test::is_running(app));
    EXPECT_FALSE(fs::exists(r.install / "tmp"));
    EXPECT_TRUE(fs::exists(r.download / "3f1c6a52e8a94c1f9d1e4b7a0c2d5e6f"));
}

TEST(TidemoverProgramTest, StagesTheUpdateAndHandsOverToTheInstallStepsIgnoringAFifthArgument) {
    InstallRun r;
    r.add_update({{"notes.txt", "new notes"}, {"sub/", ""}, {"sub/a.txt", "a"}});
    const ProcessId ended = r.ended_pid();
    std::vector<std::string> args = r.standard_args(ended, "n");
    // A fifth argument appears in the log with the others but changes nothing else.
    args.push_back("ignored");
    EXPECT_EQ(r.run(args), 0);
    // The steps go on after Tidemover has ended. They must be through before the test reads the
    // folder and before the folder is removed.
    r.wait_for_install_steps();

    const fs::path batch = r.install / "_updater.bat";
    // The batch file is written on each platform, but elsewhere than on Windows the shell script
    // beside it is what gets launched.
    const std::string launched = u(platform::is_windows ? batch : r.install / "_updater.sh");
    const std::vector<std::string> entries = r.entries();
    // The whole list is compared, which fixes the order of the steps: stop the application,
    // extract, write the batch file, launch it.
    EXPECT_EQ(entries,
              (std::vector<std::string>{
                  "INFO: [" + quoted_literal(u(r.tidemover)) + ", '" + std::to_string(ended) + "', " +
                      quoted_literal(u(r.download)) + ", " + quoted_literal(u(r.install)) + ", 'n', 'ignored']",
                  "INFO: Target process already exited: " + std::to_string(ended),
                  "INFO: Processing " + u(r.download / "3f1c6a52e8a94c1f9d1e4b7a0c2d5e6f"),
                  "INFO: Extraction complete: " + u(r.install / "tmp"),
                  "INFO: Wrote install batch: " + u(batch),
                  "INFO: Launched install batch: " + launched}));
    // With "n" the batch file carries this remark; the next test finds a start command for the
    // application with "y".
    EXPECT_NE(pw_test::read_file(batch).find("\r\n\trem auto start disabled\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(r.download / "3f1c6a52e8a94c1f9d1e4b7a0c2d5e6f"));
}

// What Pagewell leaves running when the update starts: the application, still there, with two
// processes it started and Tidemover.
TEST(TidemoverProgramTest, StopsTheApplicationAndItsChildrenButNotItselfAndHandsOver) {
    InstallRun r;
    r.add_update({{"notes.txt", "new notes"}, {"sounds/", ""}, {"sounds/new.wav", "sound"}});
    // The application is told to write the ids of its children to the first path, and to start the
    // second one, Tidemover, with the arguments that follow.
    std::vector<std::string> args{"app", u(r.dir / "ids"), u(r.tidemover)};
    // The 0 is overwritten below. It lands at index 3, behind "app", the ids file and Tidemover's
    // path.
    for (const std::string& arg : r.standard_args(0, "y"))
        args.push_back(arg);
    args[3] = "{app-pid}";
    const ProcessId app = r.started.add(platform::start_hidden(r.standin, args, r.install));
    const std::vector<ProcessId> ids = pw_test::read_ids(pw_test::wait_for_file(r.dir / "ids"));
    ASSERT_EQ(ids.size(), 3u);
    r.started.add(ids);
    // Tidemover is the third child of the very application that it has to stop, and so it must
    // leave itself out when it ends the children.
    const ProcessId first = ids[0], second = ids[1], tidemover = ids[2];
    // Tidemover's own end is awaited first. Before it has staged anything there is no "tmp"
    // folder, and wait_for_install_steps would take that for the end of the steps.
    platform::wait_process(tidemover, 60);
    r.wait_for_install_steps();

    const std::vector<std::string> entries = r.entries();
    EXPECT_TRUE(has(entries, "INFO: Stopping " + pagewell_name + " (" + std::to_string(app) + ")"));
    EXPECT_TRUE(has(entries, "INFO: Killed child process " + std::to_string(first)));
    EXPECT_TRUE(has(entries, "INFO: Killed child process " + std::to_string(second)));
    EXPECT_TRUE(has(entries, "INFO: Skipped updater process " + std::to_string(tidemover)));
    EXPECT_TRUE(has(entries, "INFO: Target process stopped."));
    EXPECT_EQ(count_starting(entries, "INFO: Launched install batch: "), 1u);
    const std::string batch = pw_test::read_file(r.install / "_updater.bat");
    EXPECT_NE(batch.find("\r\n\tstart /max \"\" \"" + u(r.standin) + "\"\r\n"), std::string::npos) << batch;
    // The batch file holds the id of this very Tidemover process. The space after it keeps a
    // longer number with the same beginning from matching.
    EXPECT_NE(batch.find("taskkill /f /PID " + std::to_string(tidemover) + " "), std::string::npos) << batch;

    if constexpr (platform::is_windows) {
        // Wine's robocopy moves nothing and ends with 16: the failure branch.
        EXPECT_EQ(pw_test::read_file(r.install / "copy.log"), "Robocopy failed with exit code 16 \r\n");
        // After a failed copy the new files stay in the staging folder and none of them reaches
        // the program folder.
        EXPECT_EQ(pw_test::read_file(r.install / "tmp" / "notes.txt"), "new notes");
        EXPECT_FALSE(fs::exists(r.install / "notes.txt"));
        // Leaves time for an application started by mistake to write its id file, so that the
        // check below means something.
        std::this_thread::sleep_for(std::chrono::seconds{1});
        EXPECT_FALSE(fs::exists(r.install / "probe-started.pid"));
    } else {
        EXPECT_FALSE(fs::exists(r.install / "tmp"));
        EXPECT_EQ(pw_test::read_file(r.install / "notes.txt"), "new notes");
        EXPECT_EQ(pw_test::read_file(r.install / "sounds" / "new.wav"), "sound");
        // The script starts the application, not the test, so its id comes from the file that it
        // writes. Handing the id to started puts the new process with the others of this run.
        const ProcessId restarted =
            r.started.add(std::stoll(pw_test::wait_for_file(r.install / "probe-started.pid")));
        // Compares the files, not the spelling of the two paths.
        EXPECT_TRUE(platform::same_file(platform::process_executable(restarted), r.standin));
    }
}

TEST(TidemoverProgramTest, ExtractionErrorsShowOneBoxEachAndWriteNoBatchFile) {
    InstallRun r;
    // The good member between the damaged ones is unpacked, but it does not save the run: one
    // failed member is enough to end it with 1.
    r.add_update({pw_test::damaged_member("a.txt", "aaaa"), {"fine.txt", "fine"}, pw_test::damaged_member("b.txt", "bbbb")});
    EXPECT_EQ(r.run(r.standard_args(r.ended_pid(), "y")), 1);
    const std::vector<std::string> entries = r.entries();
    EXPECT_EQ(count_starting(entries, "ERROR: Giving up on "), 2u);
    // The colon after "extracting" sets these entries apart from "Error extracting a.txt", which
    // is written once per attempt. There is one of them for each member given up.
    if constexpr (!platform::is_windows) {
        // Without a Windows desktop each box's text is logged instead.
        EXPECT_EQ(count_starting(entries, "ERROR: Error extracting: Cannot extract 'a.txt': "), 1u);
        EXPECT_EQ(count_starting(entries, "ERROR: Error extracting: Cannot extract 'b.txt': "), 1u);
    }
    EXPECT_FALSE(fs::exists(r.install / "_updater.bat"));
    // What was unpacked is taken back.
    EXPECT_FALSE(fs::exists(r.install / "tmp"));
    EXPECT_TRUE(has(entries, "INFO: Removed extract directory of the failed install: " + u(r.install / "tmp")));
}

// Two names for the same bytes: libzip would unpack both.
TEST(TidemoverProgramTest, MembersWhoseDataOverlapAreExtractionErrors) {
    InstallRun r;
    // The 1 is the place of the member whose data "copy" shares, here Pagewell, so both of these
    // fail and fine.txt does not.
    r.add_update({{"fine.txt", "fine"}, {"Pagewell", std::string(300, 'P')}, pw_test::member_sharing_data("copy", 1)});
    EXPECT_EQ(r.run(r.standard_args(r.ended_pid(), "y")), 1);
    const std::vector<std::string> entries = r.entries();
    EXPECT_EQ(count_starting(entries, "ERROR: Error extracting Pagewell"), 3u);
    EXPECT_EQ(count_starting(entries, "ERROR: Error extracting copy"), 3u);
    EXPECT_EQ(count_starting(entries, "ERROR: Giving up on "), 2u);
    if constexpr (!platform::is_windows) {
        EXPECT_TRUE(has(entries, "ERROR: Error extracting: Cannot extract 'Pagewell': its data overlaps another member's"));
        EXPECT_TRUE(has(entries, "ERROR: Error extracting: Cannot extract 'copy': its data overlaps another member's"));
    }
    EXPECT_FALSE(fs::exists(r.install / "_updater.bat"));
    EXPECT_FALSE(fs::exists(r.install / "tmp"));
}

// The archives that the update's check refuses before the program hands over, through the real
// Tidemover: it refuses each of them too, with exit 1 and no install steps, and it installs the
// control. The check and Tidemover read one extraction plan, so they cannot disagree.
TEST(TidemoverProgramTest, RefusesWhatTheUpdatesCheckRefusesAndInstallsTheRest) {
    struct Case {
        std::string what;
        bool refused;
        // Held by pointer so that the vector can grow without moving a run, whose folders and
        // paths have to stay as they are.
        std::unique_ptr<InstallRun> run;
        std::future<int> exit_code;
    };
    std::vector<Case> cases;
    // archives[i] belongs to cases[i]. The two lists are filled in step and have to stay so, as
    // the loop below pairs them by index.
    std::vector<std::pair<std::string, std::string>> archives;
    for (const pw_update_test::UninstallableArchive& c : pw_update_test::uninstallable_archives()) {
        cases.push_back({c.what, c.refused_here(), std::make_unique<InstallRun>(false), {}});
        archives.emplace_back(c.what, c.bytes);
    }
    // The control is an archive that both sides must accept. Without it, a check that refused
    // everything would pass.
    cases.push_back({"the control", false, std::make_unique<InstallRun>(false), {}});
    archives.emplace_back("the control", pw_update_test::installable_archive());

    std::vector<ProcessId> ended;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path archive = cases[i].run->download / "3f1c6a52e8a94c1f9d1e4b7a0c2d5e6f";
        pw_test::write_file(archive, archives[i].second);
        // The check has two ways to refuse, by returning false or by throwing
        // IncompleteDownloadError. Starting from false makes both come out the same; an error of
        // another kind fails the test.
        bool checked = false;
        try {
            checked = pagewell::updates::check_zip_members(archive);
        } catch (const pagewell::service::IncompleteDownloadError&) {
        }
        EXPECT_EQ(checked, !cases[i].refused) << cases[i].what;
        ended.push_back(cases[i].run->ended_pid());
    }
    // Side by side: a member that fails holds Tidemover for 1.5 s.
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].exit_code = std::async(std::launch::async, [&run = *cases[i].run, pid = ended[i]] {
            return run.run(run.standard_args(pid, "n"));
        });
    for (Case& c : cases)
        c.exit_code.wait();
    for (Case& c : cases) {
        // All cases share the checks below, so the name is added to a failure's message to tell
        // which archive it was.
        SCOPED_TRACE(c.what);
        const InstallRun& r = *c.run;
        EXPECT_EQ(c.exit_code.get(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_FALSE(fs::exists(r.install / "_updater.bat"));
            EXPECT_FALSE(fs::exists(r.install / "_updater.sh"));
            EXPECT_FALSE(fs::exists(r.install / "tmp"));
        } else {
            // Install steps were launched for accepted archives alone; for a refused one there is
            // nothing to wait for.
            r.wait_for_install_steps();
            EXPECT_TRUE(fs::exists(r.install / "_updater.bat"));
        }
    }
}

// In this process, so that the disk can fill up on cue.
TEST(TidemoverProgramTest, AFullDiskEndsWithOneAndLeavesTheDiskAsItWas) {
    InstallRun r;
    r.add_update({{"Pagewell", std::string(5000, 'P')}, {"notes.txt", "notes"}});
    // The 5000 bytes of Pagewell go past the limit of 100, so the first member already fails.
    pw_installer_test::FullDisk disk(100);
    const auto started = std::chrono::steady_clock::now();
    // The program's path comes first, as it would on a command line. The call runs on this thread
    // and returns the exit code.
    EXPECT_EQ(pagewell::installer::runTidemover(
                  {u(r.tidemover), std::to_string(r.ended_pid()), u(r.download), u(r.install), "y"}),
              1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{5});
    const std::vector<std::string> entries = r.entries();
    // One entry and not three: a full disk is not tried again, and notes.txt is not attempted
    // after it.
    EXPECT_EQ(count_starting(entries, "ERROR: Error extracting "), 1u);
    if constexpr (!platform::is_windows) {
        EXPECT_EQ(count_starting(entries, "ERROR: Error extracting: There is not enough space on the disk"), 1u);
    }
    EXPECT_TRUE(has(entries, "INFO: Removed extract directory of the failed install: " + u(r.install / "tmp")));
    EXPECT_FALSE(fs::exists(r.install / "tmp"));
    EXPECT_FALSE(fs::exists(r.install / "_updater.bat"));
    // The archive is kept here, whereas one with damaged members is removed after the extraction.
    EXPECT_TRUE(fs::exists(r.download / "3f1c6a52e8a94c1f9d1e4b7a0c2d5e6f"));
    pw_test::collect_ended_children();
}

TEST(TidemoverProgramTest, NothingExtractedEndsWithOne) {
    InstallRun r;
    // The download folder is empty, so the extraction gives no errors but no files either. This
    // has to end the run by itself, or the install steps would be launched with nothing to
    // install.
    EXPECT_EQ(r.run(r.standard_args(r.ended_pid(), "y")), 1);
    EXPECT_TRUE(has(r.entries(), "ERROR: No files were extracted from " + u(r.download)));
    EXPECT_FALSE(fs::exists(r.install / "_updater.bat"));
    EXPECT_FALSE(fs::exists(r.install / "tmp"));
}

#ifndef _WIN32
TEST(TidemoverProgramTest, AProgramFolderTheBatchFileCannotCarryEndsWithOneAndNoBatchFile) {
    InstallRun r;
    // Windows does not allow a quotation mark in a folder name, so this case exists on other
    // platforms alone. The batch file puts paths between quotation marks, as its start command
    // shows, and a path that holds one would end too early.
    const fs::path quoted = r.dir / "say \"hi\"";
    fs::create_directories(quoted);
    r.add_update({{"notes.txt", "new"}});
    // run() would start Tidemover in the usual program folder, so it is started directly here,
    // with the quoted folder as both its current folder and its third argument.
    EXPECT_EQ(pw_test::run_to_end(r.tidemover, {std::to_string(r.ended_pid()), u(r.download), u(quoted), "y"}, quoted), 1);
    const std::vector<std::string> entries = pw_test::install_log_entries(quoted / "Tidemover.log");
    ASSERT_FALSE(entries.empty());
    // Just the beginning is compared, as the message goes on with the path itself.
    EXPECT_EQ(entries.back().rfind("ERROR: Error while running the program: The path ", 0), 0u) << entries.back();
    EXPECT_FALSE(fs::exists(quoted / "_updater.bat"));
    EXPECT_FALSE(fs::exists(quoted / "copy.log"));
}
#endif
