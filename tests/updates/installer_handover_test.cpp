// Handing over to the installer, with the test's probe program standing in for Tidemover: it
// records what it was started with and stays until the test ends it.

#include "platform/platform.h"
#include "service/log_capture.h"
#include "support/child_processes.h"
#include "support/fake_service.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "updates/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace pagewell;

namespace {

std::string u(const fs::path& path) {
    return platform::path_to_utf8(path);
}

std::string without_carriage_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class InstallerHandoverTest : public testing::Test {
protected:
    InstallerHandoverTest() {
        fs::create_directories(install);
        fs::create_directories(dir / "temp");
    }

    std::unique_ptr<updates::Updater> make_updater() {
        service::ClientOptions options;
        options.environment = "testing";
        options.offline_mode = true;
        return std::make_unique<updates::Updater>(
            "1.0.1", std::make_shared<service::OrrinvaleApiClient>("key", "product", "pagewell", options));
    }

    void add_stand_in() const { fs::copy_file(pw_test::probe_program(), installer); }

    // What the stand-in recorded once it has written it; its id goes to the processes ended at exit.
    pw_test::ProbeRecord stand_in_record() {
        const pw_test::ProbeRecord record = pw_test::read_record(install / "installer-record.txt");
        started.add(std::stoll(record.lines.at("pid")));
        return record;
    }

    std::string launch_log_text() const {
        // The stand-in writes its two lines before its record.
        return without_carriage_returns(pw_test::read_file(install / "Tidemover-launch.log"));
    }

    pw_test::TempDir dir{"pwhandover"};
    // The user's temporary folder, where the updater's download folder lies.
    pw_test::ScopedTempFolder temp_folder{dir / "temp"};
    // A blank in the name: the folder must still reach the installer as one argument.
    fs::path install = dir / "Pagewell Program";
    fs::path installer = install / platform::executable_file_name("Tidemover");
    pw_test::ProcessesEndedAtExit started;
    pw_test::LogCapture log;
};

}  // namespace

TEST_F(InstallerHandoverTest, CommandLineNamesTheInstallerThisProcessTheDownloadAndTheInstallFolder) {
    const auto updater = make_updater();
    const fs::path here = fs::current_path();
    struct Case {
        std::optional<std::string> given;
        fs::path install_dir;
    };
    const Case cases[] = {
        {std::nullopt, here},
        {"", here},
        {"relative/../Pagewell", here / "Pagewell"},
        {"relative/./Pagewell/", here / "relative" / "Pagewell"},
        {u(install), install},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or("(none)"));
        const updates::FinalizeUpdateCommand built = updater->_buildFinalizeUpdateCommand(c.given, "y");
        EXPECT_EQ(built.install_dir, c.install_dir);
        EXPECT_EQ(built.command, (std::vector<std::string>{u(c.install_dir / platform::executable_file_name("Tidemover")),
                                                           std::to_string(platform::current_process_id()),
                                                           u(updater->temp_dir()), u(c.install_dir), "y"}));
    }
    // The restart flag goes as given, whatever it is.
    EXPECT_EQ(updater->_buildFinalizeUpdateCommand(u(install), "Y").command.back(), "Y");
    EXPECT_EQ(updater->_buildFinalizeUpdateCommand(u(install)).command.back(), "y");
}

TEST_F(InstallerHandoverTest, TheInstallerRunsDetachedInTheInstallFolderWithOnlyItsStandardHandles) {
    add_stand_in();
    // A handle that this process lets children inherit: the installer must still not get it.
#ifdef _WIN32
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE stray = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(stray, nullptr);
    pw_test::ScopedEnv handle("PW_PROBE_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(stray)));
#else
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    pw_test::ScopedEnv handle("PW_PROBE_HANDLE", std::to_string(stray));
#endif
    const auto updater = make_updater();

    ASSERT_TRUE(updater->finalize_update(u(install), "y", false));
    const pw_test::ProbeRecord record = stand_in_record();
#ifdef _WIN32
    ::CloseHandle(stray);
    EXPECT_EQ(record.lines.at("std 1"), "disk");
    EXPECT_EQ(record.lines.at("std 2"), "disk");
#else
    ::close(stray);
    EXPECT_EQ(record.lines.at("fds"), "0 1 2");
    EXPECT_EQ(record.lines.at("std 1"), (install / "Tidemover-launch.log").native());
    EXPECT_EQ(record.lines.at("std 2"), (install / "Tidemover-launch.log").native());
#endif
    EXPECT_EQ(record.lines.at("handle"), "unusable");
    EXPECT_EQ(record.args, (std::vector<std::string>{u(installer), std::to_string(platform::current_process_id()),
                                                     u(updater->temp_dir()), u(install), "y"}));
    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(record.lines.at("cwd")), install));
    EXPECT_EQ(launch_log_text(), "probe out\nprobe err\n");
    EXPECT_TRUE(pw_test::is_running(std::stoll(record.lines.at("pid")))) << "the installer keeps running";
    EXPECT_TRUE(log.records().empty()) << log.all_text();

    // A second hand-over appends its installer's output to the same launch log.
    fs::remove(install / "installer-record.txt");
    ASSERT_TRUE(updater->finalize_update(u(install), "y", false));
    stand_in_record();
    EXPECT_EQ(launch_log_text(), "probe out\nprobe err\nprobe out\nprobe err\n");
}

TEST_F(InstallerHandoverTest, AMissingInstallerStartsNothingAndMakesNoLaunchLog) {
    const auto updater = make_updater();
    EXPECT_FALSE(updater->finalize_update(u(install), "y", false));
    EXPECT_EQ(log.messages(spdlog::level::err),
              (std::vector<std::string>{"Tidemover executable was not found: " + u(installer)}));
    EXPECT_FALSE(fs::exists(install / "Tidemover-launch.log"));

    // A folder in the installer's place is no installer either.
    fs::create_directory(installer);
    EXPECT_FALSE(updater->finalize_update(u(install), "y", false));
    EXPECT_FALSE(fs::exists(install / "Tidemover-launch.log"));
}

TEST_F(InstallerHandoverTest, AnInstallerThatCannotStartIsLoggedAndLeavesTheLaunchLog) {
    // A file of that name that is no program.
    pw_test::write_file(installer, "not a program");
    const auto updater = make_updater();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(updater->finalize_update(u(install), "y", false));
    const std::string err = testing::internal::GetCapturedStderr();
    const auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to launch Tidemover\n", 0), 0u) << errors[0];
    EXPECT_NE(err.find(errors[0].substr(errors[0].find('\n') + 1)), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(install / "Tidemover-launch.log"));
    EXPECT_EQ(pw_test::read_file(install / "Tidemover-launch.log"), "");
}
