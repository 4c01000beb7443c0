// A whole update in a program folder of its own: the notes program (the probe, copied in as
// "Pagewell") finds a newer version at the fake service, downloads it and hands over to the real
// Tidemover, whose install script moves the new files into place and restarts the program, here a
// stand-in that records how it was started. Further cases run Tidemover as Pagewell would.

#include "installer/log_entries.h"
#include "platform/platform.h"
#include "support/child_processes.h"
#include "support/fake_service.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"
#include "text/quote.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using namespace std::chrono_literals;
using pagewell::text::quoted_literal;
using platform::ProcessId;

namespace {

constexpr const char* kArchivePath = "/files/pagewell-1.2.0.zip";

std::string u(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// The program that the update brings: it writes its id, working folder and argument count, then
// stays (the test ends it by that id).
std::string stand_in_script() {
    return "#!/bin/sh\n"
           "printf 'pid %s\\ncwd %s\\nargs %s\\n' \"$$\" \"$(pwd)\" \"$#\" > restarted.part\n"
           "mv restarted.part restarted.txt\n"
           "exec sleep 60\n";
}

// An update holding the stand-in under `program_name` (executable in its zip mode) and a data file
// in a folder.
std::string update_archive(const std::string& program_name) {
    return pw_test::make_zip({pw_test::unix_member(program_name, stand_in_script(), 0100755),
                              {"data/", ""},
                              {"data/notes.txt", "notes of 1.2.0"}});
}

struct Restarted {
    ProcessId pid = 0;
    std::string cwd;
    std::string args;
};

bool contains_in_order(const std::vector<std::string>& entries, const std::vector<std::string>& wanted) {
    auto at = entries.begin();
    for (const std::string& entry : wanted) {
        at = std::find(at, entries.end(), entry);
        if (at == entries.end())
            return false;
        ++at;
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Every file below `folder` with its contents, by relative path.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[u(entry.path().lexically_relative(folder))] = pw_test::read_file(entry.path());
    return files;
}

class UpdateEndToEndTest : public testing::Test {
protected:
    UpdateEndToEndTest() {
        fs::create_directories(program / "sounds");
        fs::create_directories(temp);
        fs::copy_file(platform::path_from_utf8(PAGEWELL_TIDEMOVER), tidemover);
        for (const auto& sound : fs::directory_iterator(platform::path_from_utf8(PAGEWELL_SOUNDS)))
            fs::copy_file(sound.path(), program / "sounds" / sound.path().filename());
    }

    // The probe's download folder, as the program names it.
    fs::path download_folder() const { return platform::user_temp_dir() / "temp-PW" / "pagewell"; }

    // Waits (bounded) until `done`.
    static bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // The restarted stand-in, once it has written its record; ended with the test.
    Restarted restarted() {
        Restarted r;
        std::istringstream in(pw_test::wait_for_file(program / "restarted.txt", 60));
        for (std::string line; std::getline(in, line);) {
            const std::size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
            if (key == "pid")
                r.pid = started.add(std::stoll(value));
            else if (key == "cwd")
                r.cwd = value;
            else if (key == "args")
                r.args = value;
        }
        return r;
    }

    // The install script has ended: the staging folder is gone or the copy log holds the failure.
    void wait_for_install_script() {
        EXPECT_TRUE(wait_until([&] {
            std::error_code ec;
            return !fs::exists(program / "tmp") || fs::file_size(program / "copy.log", ec) > 0;
        }));
        // Its last lines run after that.
        std::this_thread::sleep_for(500ms);
        pw_test::collect_ended_children();
    }

    int run_tidemover(ProcessId pid, const fs::path& downloads) {
        return pw_test::run_to_end(tidemover, {std::to_string(pid), u(downloads), u(program), "y"}, program);
    }

    // The id of a process that has ended, as the application's has by the time Tidemover looks.
    ProcessId ended_pid() const {
        const ProcessId pid = platform::start_hidden(pw_test::probe_program(), {"exit"}, dir.path());
        pw_test::end_process(pid);
        return pid;
    }

    std::vector<std::string> tidemover_log() const { return pw_test::install_log_entries(program / "Tidemover.log"); }

    // The install batch file as Tidemover writes it for this program folder; its own id is the one
    // number the test cannot know.
    void expect_batch_file(const std::string& program_name) const {
        const std::string batch = pw_test::read_file(program / "_updater.bat");
        const std::string tmp = u(program / "tmp"), folder = u(program), copy_log = u(program / "copy.log");
        const std::string expected =
            "@echo off\r\n"
            "timeout /t 1 /nobreak >nul\r\n"
            "taskkill /f /PID (\\d+) /FI \"IMAGENAME eq Tidemover.exe\" >nul 2>&1\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            "robocopy \"" + tmp + "\" \"" + folder + "\" /MOVE /E /R:2 /W:2 /UNILOG\\+:\"" + copy_log + "\"\r\n"
            "set copyResult=%ERRORLEVEL%\r\n"
            "if %copyResult% GEQ 8 \\(\r\n"
            "\techo Robocopy failed with exit code %copyResult% >> \"" + copy_log + "\"\r\n"
            "\\) else \\(\r\n"
            "\tstart /max \"\" \"" + u(program / program_name) + "\"\r\n"
            "\trmdir \"" + tmp + "\" /s /q\r\n"
            "\\)\r\n"
            "exit /b %copyResult%\r\n";
        EXPECT_TRUE(std::regex_match(batch, std::regex(expected))) << batch;
    }

    pw_test::TempDir dir{"pwe2e"};
    // The download folder and the copy log's second place lie here; the programs started inherit it.
    fs::path temp = dir / "temp";
    pw_test::ScopedTempFolder temp_folder{temp};
    fs::path program = dir / "Pagewell Program";
    fs::path tidemover = program / "Tidemover";
    pw_test::ProcessesEndedAtExit started;
};

}  // namespace

TEST_F(UpdateEndToEndTest, TheProgramDownloadsHandsOverAndComesBackUpdated) {
    pw_test::FakeService service;
    service.on("/api/update/",
               pw_test::Reply::json({{"status", "OK"},
                                     {"info",
                                      {{"main_app_last_version", "1.2.0"},
                                       {"main_app_url", service.base_url() + std::string(kArchivePath).substr(1)},
                                       {"last_change_message", "## 1.2.0\n\n- faster"}}}}));
    pw_test::Reply archive = pw_test::Reply::text(200, update_archive("Pagewell"), "application/octet-stream");
    archive.headers.emplace_back("Accept-Ranges", "bytes");
    archive.honour_range = true;
    service.on(kArchivePath, archive);
    fs::copy_file(platform::path_from_utf8(UPDATE_PROBE), program / "Pagewell");

    const ProcessId probe = started.add(platform::start_hidden(program / "Pagewell", {service.base_url()}, program));
    int status = -1;
    ASSERT_TRUE(wait_until([&] { return ::waitpid(static_cast<pid_t>(probe), &status, WNOHANG) == probe; }, 120s))
        << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(program / "probe-dialogs.txt")) << pw_test::read_file(program / "probe-dialogs.txt");
    EXPECT_TRUE(fs::exists(program / "Tidemover-launch.log"));

    const Restarted again = restarted();
    wait_for_install_script();
    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(again.cwd), program));
    EXPECT_EQ(again.args, "0");

    EXPECT_EQ(pw_test::read_file(program / "Pagewell"), stand_in_script());
    EXPECT_EQ(pw_test::read_file(program / "data" / "notes.txt"), "notes of 1.2.0");
    EXPECT_FALSE(fs::exists(program / "tmp"));
    EXPECT_TRUE(fs::is_directory(download_folder())) << "the download folder stays";
    EXPECT_TRUE(fs::is_empty(download_folder())) << "the archive is gone";
    expect_batch_file("Pagewell");

    const std::vector<std::string> entries = tidemover_log();
    ASSERT_FALSE(entries.empty());
    const std::string pid = std::to_string(probe);
    EXPECT_EQ(entries[0], "INFO: [" + quoted_literal(u(tidemover)) + ", '" + pid + "', " +
                              quoted_literal(u(download_folder())) + ", " + quoted_literal(u(program)) + ", 'y']");
    const std::vector<std::string> steps{"INFO: Extraction complete: " + u(program / "tmp"),
                                         "INFO: Wrote install batch: " + u(program / "_updater.bat"),
                                         "INFO: Launched install batch: " + u(program / "_updater.sh")};
    std::vector<std::string> exited{"INFO: Target process already exited: " + pid};
    std::vector<std::string> stopped{"INFO: Stopping Pagewell (" + pid + ")", "INFO: Target process stopped."};
    for (auto* road : {&exited, &stopped}) {
        std::vector<std::string> archive_entries;
        for (const std::string& entry : entries)
            if (entry.rfind("INFO: Processing " + u(download_folder()), 0) == 0)
                archive_entries.push_back(entry);
        ASSERT_EQ(archive_entries.size(), 1u) << joined(entries);
        road->push_back(archive_entries[0]);
        road->insert(road->end(), steps.begin(), steps.end());
    }
    EXPECT_TRUE(contains_in_order(entries, exited) || contains_in_order(entries, stopped)) << joined(entries);
}

TEST_F(UpdateEndToEndTest, AProgramStillRunningIsStoppedWithItsChildAndRestartedByItsName) {
    const fs::path downloads = dir / "downloads";
    fs::create_directories(downloads);
    pw_test::write_file(downloads / "3f1c6a52-e8a9-4c1f-9d1e-4b7a0c2d5e6f", update_archive("Notes"));
    fs::copy_file(pw_test::probe_program(), program / "Notes");
    const ProcessId app = started.add(platform::start_hidden(program / "Notes", {"tree-child", u(dir / "child")}, program));
    const ProcessId child = started.add(pw_test::read_ids(pw_test::wait_for_file(dir / "child")).at(0));

    EXPECT_EQ(run_tidemover(app, downloads), 0);
    // The stopped stand-in is this test's child: collected here (the installer counted its zombie
    // as ended).
    int status = 0;
    EXPECT_EQ(::waitpid(static_cast<pid_t>(app), &status, 0), app);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(pw_test::is_running(child));

    const Restarted again = restarted();
    wait_for_install_script();
    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(again.cwd), program));
    EXPECT_EQ(pw_test::read_file(program / "Notes"), stand_in_script());
    const std::vector<std::string> entries = tidemover_log();
    EXPECT_TRUE(contains_in_order(entries, {"INFO: Stopping Notes (" + std::to_string(app) + ")",
                                            "INFO: Killed child process " + std::to_string(child),
                                            "INFO: Target process stopped."}))
        << joined(entries);
    expect_batch_file("Notes");
}

TEST_F(UpdateEndToEndTest, ACorruptMemberStopsTheInstallAndChangesNothing) {
    const fs::path downloads = dir / "downloads";
    fs::create_directories(downloads);
    pw_test::write_file(downloads / "update", pw_test::make_zip({{"Pagewell", "new"},
                                                                  pw_test::damaged_member("data/notes.txt", "damaged")}));
    pw_test::write_file(program / "Pagewell", "the program before");
    const auto before = files_below(program);

    EXPECT_EQ(run_tidemover(ended_pid(), downloads), 1);
    const std::vector<std::string> entries = tidemover_log();
    auto starting = [&](const std::string& start) {
        return std::count_if(entries.begin(), entries.end(),
                             [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(starting("ERROR: Error extracting data/notes.txt"), 3) << joined(entries);
    EXPECT_EQ(starting("ERROR: Giving up on "), 1);
    // The message box, which has no desktop here, is logged.
    EXPECT_EQ(starting("ERROR: Error extracting: Cannot extract 'data/notes.txt': "), 1) << joined(entries);
    EXPECT_FALSE(fs::exists(program / "_updater.bat"));
    auto after = files_below(program);
    for (auto it = after.begin(); it != after.end();)
        it = it->first == "Tidemover.log" || it->first.rfind("tmp/", 0) == 0 ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
}

TEST_F(UpdateEndToEndTest, AFailedMoveKeepsTheStagingFolderAndTheNextInstallReplacesIt) {
    const fs::path downloads = dir / "downloads";
    fs::create_directories(downloads);
    pw_test::write_file(downloads / "update", update_archive("Pagewell"));
    // A folder where a staged file must go: the move fails even for root.
    fs::create_directories(program / "data" / "notes.txt" / "inside");

    EXPECT_EQ(run_tidemover(ended_pid(), downloads), 0);
    wait_for_install_script();
    EXPECT_EQ(pw_test::read_file(program / "copy.log"), "Robocopy failed with exit code 8 \n");
    EXPECT_EQ(pw_test::read_file(program / "tmp" / "data" / "notes.txt"), "notes of 1.2.0");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(fs::exists(program / "restarted.txt")) << "nothing was restarted";

    // Once the folder is gone, the same install works: the stale staging folder is replaced.
    fs::remove_all(program / "data" / "notes.txt");
    pw_test::write_file(program / "tmp" / "stale.txt", "from the failed install");
    pw_test::write_file(downloads / "update", update_archive("Pagewell"));
    EXPECT_EQ(run_tidemover(ended_pid(), downloads), 0);
    const Restarted again = restarted();
    wait_for_install_script();
    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(again.cwd), program));
    EXPECT_EQ(pw_test::read_file(program / "data" / "notes.txt"), "notes of 1.2.0");
    EXPECT_FALSE(fs::exists(program / "stale.txt"));
    EXPECT_FALSE(fs::exists(program / "tmp"));
    // Replaced, not appended to: the whole file is one batch file.
    expect_batch_file("Pagewell");
    EXPECT_TRUE(contains_in_order(tidemover_log(), {"INFO: Removed stale extract directory: " + u(program / "tmp")}));
}
