/*
 * Checks how an update is put in place once the updater has exited: the text of the Windows batch
 * file and of its shell counterpart, the choice of the copy log, and the writing of the files. The
 * expected batch texts are spelled out in full, and the writing tests then rely on those same
 * generators for comparison. On POSIX the shell script is also run for real, on temporary folders
 * with probe processes standing in for the updater and the restarted application.
 */
#include "installer/install_batch.h"
#include "log_entries.h"
#include "support/child_processes.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using pagewell::installer::InstallLog;
using pagewell::installer::InstallSteps;

namespace {

// The conversion is explicit because on Windows a path built from a narrow string would be read in
// the active code page, not as UTF-8.
fs::path p(const std::string& utf8) {
    return platform::path_from_utf8(utf8);
}

std::string u(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// Joins with literal backslashes rather than the path operator, which would insert "/" on POSIX;
// this way the expected texts hold on every platform. An optional path that is left unset makes
// the generator write a remark in place of the command.
InstallSteps windows_steps(const std::string& install, bool copy_log, bool restart) {
    InstallSteps steps;
    steps.tidemoverPid = 4242;
    steps.tidemoverExecutable = p(install + "\\Tidemover.exe");
    steps.installDir = p(install);
    steps.extractDir = p(install + "\\tmp");
    if (copy_log)
        steps.copyLogPath = p(install + "\\copy.log");
    if (restart)
        steps.restartPath = p(install + "\\Pagewell.exe");
    return steps;
}

// A program folder (with its staging folder) and a temporary folder of its own.
struct BatchFolders {
    // Declared first because the initialisers below build on it. The folders themselves are
    // created only in the constructor body.
    pw_test::TempDir dir{"pwbatch"};
    // The space, percent sign, ampersand and accent each need care in a cmd or shell command line,
    // so the tests that use these folders cover quoting as well.
    fs::path install = dir / platform::path_from_utf8("My Apps 50% & Café");
    fs::path extract = install / "tmp";
    fs::path temp = dir / "temp";
    fs::path log_path = dir / "Tidemover.log";
    pw_test::ScopedTempFolder temp_folder{temp};

    BatchFolders() {
        fs::create_directories(extract);
        fs::create_directories(temp);
    }

    fs::path temp_copy_log() const { return platform::user_temp_dir() / "Pagewell-copy.log"; }
    std::vector<std::string> entries() const { return pw_test::install_log_entries(log_path); }
};

}  // namespace

// The order of the lines matters. The exit code is saved straight after robocopy, because later
// commands change ERRORLEVEL, and before the block, because cmd expands %copyResult% when it reads
// the whole parenthesised block. Robocopy uses codes below 8 for success (1 means files were
// copied), so only 8 and above skip the restart and keep the staging folder.
TEST(InstallBatchTextTest, ThirteenLinesWithCopyLogAndRestart) {
    // The image name filter spares another program that has taken over process id 4242. The empty
    // quotes after "start /max" are the window title; without them, start would take the quoted
    // program path as the title.
    EXPECT_EQ(pagewell::installer::installBatchText(windows_steps(R"(C:\Program Files\Pagewell)", true, true)),
              "@echo off\r\n"
              "timeout /t 1 /nobreak >nul\r\n"
              "taskkill /f /PID 4242 /FI \"IMAGENAME eq Tidemover.exe\" >nul 2>&1\r\n"
              "timeout /t 2 /nobreak >nul\r\n"
              "robocopy \"C:\\Program Files\\Pagewell\\tmp\" \"C:\\Program Files\\Pagewell\" /MOVE /E /R:2 /W:2 "
              "/UNILOG+:\"C:\\Program Files\\Pagewell\\copy.log\"\r\n"
              "set copyResult=%ERRORLEVEL%\r\n"
              "if %copyResult% GEQ 8 (\r\n"
              "\techo Robocopy failed with exit code %copyResult% >> \"C:\\Program Files\\Pagewell\\copy.log\"\r\n"
              ") else (\r\n"
              "\tstart /max \"\" \"C:\\Program Files\\Pagewell\\Pagewell.exe\"\r\n"
              "\trmdir \"C:\\Program Files\\Pagewell\\tmp\" /s /q\r\n"
              ")\r\n"
              "exit /b %copyResult%\r\n");
}

// The remark in the failure branch also keeps that block from being empty, which cmd would reject
// as a syntax error.
TEST(InstallBatchTextTest, WithoutCopyLogAndRestartTheLinesSayWhy) {
    EXPECT_EQ(pagewell::installer::installBatchText(windows_steps(R"(D:\Pagewell)", false, false)),
              "@echo off\r\n"
              "timeout /t 1 /nobreak >nul\r\n"
              "taskkill /f /PID 4242 /FI \"IMAGENAME eq Tidemover.exe\" >nul 2>&1\r\n"
              "timeout /t 2 /nobreak >nul\r\n"
              "robocopy \"D:\\Pagewell\\tmp\" \"D:\\Pagewell\" /MOVE /E /R:2 /W:2\r\n"
              "set copyResult=%ERRORLEVEL%\r\n"
              "if %copyResult% GEQ 8 (\r\n"
              "\trem copy log unavailable\r\n"
              ") else (\r\n"
              "\trem auto start disabled\r\n"
              "\trmdir \"D:\\Pagewell\\tmp\" /s /q\r\n"
              ")\r\n"
              "exit /b %copyResult%\r\n");
}

// "%" would start a variable name; cmd reads the UTF-8 file in the console's code page.
TEST(InstallBatchTextTest, PercentSignsAreDoubledAndNonAsciiPathsSwitchToUtf8) {
    // The code page switch has to come before the first line that contains a path. Only percent
    // signs from paths are doubled, while %ERRORLEVEL% and %copyResult% stay single so that they
    // expand. The ampersand needs no escape inside quotes.
    EXPECT_EQ(pagewell::installer::installBatchText(windows_steps(R"(C:\Apps\50% off & more\Café)", true, true)),
              "@echo off\r\n"
              "chcp 65001>nul\r\n"
              "timeout /t 1 /nobreak >nul\r\n"
              "taskkill /f /PID 4242 /FI \"IMAGENAME eq Tidemover.exe\" >nul 2>&1\r\n"
              "timeout /t 2 /nobreak >nul\r\n"
              "robocopy \"C:\\Apps\\50%% off & more\\Café\\tmp\" \"C:\\Apps\\50%% off & more\\Café\" /MOVE /E "
              "/R:2 /W:2 /UNILOG+:\"C:\\Apps\\50%% off & more\\Café\\copy.log\"\r\n"
              "set copyResult=%ERRORLEVEL%\r\n"
              "if %copyResult% GEQ 8 (\r\n"
              "\techo Robocopy failed with exit code %copyResult% >> \"C:\\Apps\\50%% off & more\\Café\\copy.log\"\r\n"
              ") else (\r\n"
              "\tstart /max \"\" \"C:\\Apps\\50%% off & more\\Café\\Pagewell.exe\"\r\n"
              "\trmdir \"C:\\Apps\\50%% off & more\\Café\\tmp\" /s /q\r\n"
              ")\r\n"
              "exit /b %copyResult%\r\n");
    // An accented name of the restarted program alone is enough.
    InstallSteps steps = windows_steps(R"(C:\P)", false, true);
    steps.restartPath = p(R"(C:\P\Pagewéll.exe)");
    // The first line takes 11 characters and the second 16, line ends included, which makes 27.
    EXPECT_EQ(pagewell::installer::installBatchText(steps).substr(0, 27), "@echo off\r\nchcp 65001>nul\r\n");
}

// A backslash before the closing quote would escape it: robocopy would get one argument.
TEST(InstallBatchTextTest, AProgramFolderAtADriveRootKeepsItsClosingQuote) {
    // "E:" without a backslash lets the helper build "E:\tmp" and "E:\copy.log"; the program
    // folder is then set to the real root, "E:\". The dot added in "E:\." names the same folder
    // and keeps the backslash away from the quote.
    InstallSteps steps = windows_steps(R"(E:)", true, true);
    steps.installDir = p(R"(E:\)");
    EXPECT_EQ(pagewell::installer::installBatchText(steps),
              "@echo off\r\n"
              "timeout /t 1 /nobreak >nul\r\n"
              "taskkill /f /PID 4242 /FI \"IMAGENAME eq Tidemover.exe\" >nul 2>&1\r\n"
              "timeout /t 2 /nobreak >nul\r\n"
              "robocopy \"E:\\tmp\" \"E:\\.\" /MOVE /E /R:2 /W:2 /UNILOG+:\"E:\\copy.log\"\r\n"
              "set copyResult=%ERRORLEVEL%\r\n"
              "if %copyResult% GEQ 8 (\r\n"
              "\techo Robocopy failed with exit code %copyResult% >> \"E:\\copy.log\"\r\n"
              ") else (\r\n"
              "\tstart /max \"\" \"E:\\Pagewell.exe\"\r\n"
              "\trmdir \"E:\\tmp\" /s /q\r\n"
              ")\r\n"
              "exit /b %copyResult%\r\n");

    // Every path of both files is closed the same way; the script's root is "/".
    steps.extractDir = p(R"(E:\staged\)");
    steps.restartPath = p(R"(E:\bin\)");
    steps.copyLogPath = p(R"(E:\logs\)");
    const std::string batch = pagewell::installer::installBatchText(steps);
    // Source and target are searched for as a pair, so the first of them has to be closed properly
    // as well.
    for (const char* closed : {R"("E:\staged\." "E:\.")", R"(/UNILOG+:"E:\logs\.")", R"(>> "E:\logs\.")",
                               R"("" "E:\bin\.")", R"(rmdir "E:\staged\." /s /q)"})
        EXPECT_NE(batch.find(closed), std::string::npos) << closed;
    steps.installDir = p("/");
    steps.extractDir = p("/srv/");
    steps.restartPath = p("/opt/");
    steps.copyLogPath = p("/var/");
    const std::string script = pagewell::installer::installScriptText(steps);
    for (const char* closed : {"install_dir='/.'\n", "extract_dir='/srv/.'\n", "restart='/opt/.'\n", "copy_log='/var/.'\n"})
        EXPECT_NE(script.find(closed), std::string::npos) << closed;
}

// A double quote would end the quoted argument early, and a line break would end the command
// itself. The generator throws instead of writing such a batch.
TEST(InstallBatchTextTest, PathsThatNoQuotingCanCarryAreRefused) {
    for (const char* install : {R"(/opt/say "hi")", "/opt/line\nbreak", "/opt/tab\there"}) {
        SCOPED_TRACE(install);
        EXPECT_THROW(pagewell::installer::installBatchText(windows_steps(install, true, true)), std::invalid_argument);
    }
}

TEST(ResolveCopyLogPathTest, TakesTheProgramFolderThenTheTemporaryFolderThenNone) {
    BatchFolders f;
    const fs::path in_install = f.install / "copy.log";
    // The earlier content shows that a chosen log is emptied, so that an old report cannot pass
    // for one of the new install.
    pw_test::write_file(in_install, "report of the last install");
    {
        InstallLog log(f.log_path);
        EXPECT_EQ(pagewell::installer::resolveCopyLogPath(log, f.install), in_install);
    }
    EXPECT_EQ(pw_test::read_file(in_install), "");
    // Taking the first candidate is the normal case and leaves no entry in the log.
    EXPECT_TRUE(f.entries().empty());

    // Running as root, a folder where the file should be is what makes a candidate unwritable.
    fs::remove(in_install);
    fs::create_directory(in_install);
    {
        InstallLog log(f.log_path);
        EXPECT_EQ(pagewell::installer::resolveCopyLogPath(log, f.install), f.temp_copy_log());
    }
    // The check for writability leaves the file in place, so the fallback now exists. It has to be
    // removed before a folder can take its name below.
    EXPECT_TRUE(fs::is_regular_file(f.temp_copy_log()));
    EXPECT_EQ(f.entries(), std::vector<std::string>{"ERROR: Copy log is not writable: " + u(in_install)});

    fs::remove(f.temp_copy_log());
    fs::create_directory(f.temp_copy_log());
    {
        InstallLog log(f.log_path);
        // Having no copy log is not an error for the caller: the result is empty and the install
        // goes on.
        EXPECT_EQ(pagewell::installer::resolveCopyLogPath(log, f.install), std::nullopt);
    }
    const std::vector<std::string> entries = f.entries();
    // The parts of this test share one log file, so only the newest three entries are compared:
    // one for each refused candidate, then the decision.
    const std::vector<std::string> last(entries.end() - 3, entries.end());
    EXPECT_EQ(last, (std::vector<std::string>{"ERROR: Copy log is not writable: " + u(in_install),
                                              "ERROR: Copy log is not writable: " + u(f.temp_copy_log()),
                                              "ERROR: Continuing the install without a copy log."}));
}

TEST(WriteInstallBatchTest, ReplacesAnEarlierBatchAndNamesTheTemporaryCopyLog) {
    BatchFolders f;
    const fs::path batch = f.install / "_updater.bat";
    // The old file is longer than the new batch, so overwriting it without truncation would leave
    // a tail of "x" behind.
    pw_test::write_file(batch, std::string(5000, 'x'));
    // A folder in the place of the log file pushes the choice on to the temporary folder.
    fs::create_directory(f.install / "copy.log");
    {
        InstallLog log(f.log_path);
        EXPECT_EQ(pagewell::installer::writeInstallBatch(log, f.install, f.extract, "Pagewell.exe", "y"), batch);
    }
    InstallSteps steps;
    // The writer takes the id of the running process, which here is the test itself.
    steps.tidemoverPid = platform::current_process_id();
    steps.installDir = f.install;
    steps.extractDir = f.extract;
    steps.copyLogPath = f.temp_copy_log();
    steps.restartPath = f.install / "Pagewell.exe";
    // The comparison comes before tidemoverExecutable is filled in: the batch comes out the same
    // without that path, while the script below is compared with it set.
    EXPECT_EQ(pw_test::read_file(batch), pagewell::installer::installBatchText(steps));
    EXPECT_EQ(f.entries().back(), "INFO: Wrote install batch: " + u(batch));
    if constexpr (!platform::is_windows) {
        steps.tidemoverExecutable = platform::process_executable(steps.tidemoverPid);
        EXPECT_EQ(pw_test::read_file(f.install / "_updater.sh"), pagewell::installer::installScriptText(steps));
    }
}

// The flag is compared exactly, so upper case, longer words and an empty string all count as "no".
TEST(WriteInstallBatchTest, AFlagOtherThanLowerCaseYDoesNotRestart) {
    BatchFolders f;
    for (const char* flag : {"Y", "yes", "n", ""}) {
        SCOPED_TRACE(flag);
        InstallLog log(f.log_path);
        const fs::path batch = pagewell::installer::writeInstallBatch(log, f.install, f.extract, "Pagewell.exe", flag);
        const std::string text = pw_test::read_file(batch);
        // The search string runs on into the rmdir line, so no start command can stand between the
        // two.
        EXPECT_NE(text.find("\r\n\trem auto start disabled\r\n\trmdir \""), std::string::npos) << text;
    }
}

#ifndef _WIN32
// Only POSIX names can hold these; the batch file could not carry them.
TEST(WriteInstallBatchTest, APathWithADoubleQuoteOrAControlCharacterWritesNothing) {
    pw_test::TempDir dir;
    for (const char* name : {"say \"hi\"", "line\nbreak"}) {
        SCOPED_TRACE(name);
        const fs::path install = dir / name;
        fs::create_directories(install / "tmp");
        // The log is kept outside the program folder so that it does not disturb the count below.
        InstallLog log(dir / "Tidemover.log");
        EXPECT_THROW(pagewell::installer::writeInstallBatch(log, install, install / "tmp", "Pagewell", "y"),
                     std::invalid_argument);
        // The refusal has to come before any file is made: a batch, a script or a copy log in this
        // folder would raise the count above 1.
        EXPECT_EQ(std::distance(fs::directory_iterator(install), fs::directory_iterator()), 1) << "only tmp";
    }
}

namespace {

// A program folder with old files, a staging folder with the update, and the stand-in that the
// script restarts.
struct ScriptFolders : BatchFolders {
    // As a member of the derived type, this is destroyed before the base's folders, in which the
    // started programs live and run.
    pw_test::ProcessesEndedAtExit started;
    fs::path standin = install / "Pagewell";

    ScriptFolders() {
        // The restarted program is a copy inside the program folder, which lets a test tell it
        // apart from the original probe by its executable.
        fs::copy_file(pw_test::probe_program(), standin);
        fs::create_directories(install / "sounds");
        // Together the files cover the cases of a merge: a file to replace, one that only the old
        // installation has, a folder present on both sides, an empty folder, a new nested one, and
        // a name with an apostrophe.
        pw_test::write_file(install / "notes.txt", "old notes");
        pw_test::write_file(install / "sounds" / "old.wav", "old sound");
        fs::create_directories(extract / "sounds");
        fs::create_directories(extract / "empty folder");
        fs::create_directories(extract / "new" / "deep");
        pw_test::write_file(extract / "notes.txt", "new notes");
        pw_test::write_file(extract / "sounds" / "new.wav", "new sound");
        pw_test::write_file(extract / "new" / "deep" / "it's.txt", "quoted");
        // Starting with an empty log lets a test show that a successful run writes nothing to it.
        pw_test::write_file(install / "copy.log", "");
    }

    // Runs the script to its end; the stand-in for Tidemover is a sleeping probe.
    void run_script(platform::ProcessId tidemover, const fs::path& tidemover_executable) {
        InstallSteps steps;
        steps.tidemoverPid = tidemover;
        steps.tidemoverExecutable = tidemover_executable;
        steps.installDir = install;
        steps.extractDir = extract;
        steps.copyLogPath = install / "copy.log";
        steps.restartPath = standin;
        pw_test::write_file(install / "_updater.sh", pagewell::installer::installScriptText(steps));
        // The interpreter gets the script as an argument, so the file needs no execute permission.
        const platform::ProcessId script = started.add(
            platform::start_hidden(platform::command_interpreter(), {u(install / "_updater.sh")}, install));
        platform::wait_process(script, 60);
    }
};

}  // namespace

TEST(InstallScriptTest, MovesTheUpdateRestartsTheApplicationAndRemovesTheStagingFolder) {
    ScriptFolders f;
    // The process and the executable given to the script agree here, so the script is expected to
    // end it.
    const platform::ProcessId tidemover =
        f.started.add(platform::start_hidden(pw_test::probe_program(), {"sleep"}, f.dir.path()));
    f.run_script(tidemover, pw_test::probe_program());

    EXPECT_FALSE(pw_test::is_running(tidemover));
    EXPECT_FALSE(fs::exists(f.extract));
    EXPECT_EQ(pw_test::read_file(f.install / "notes.txt"), "new notes");
    // The move merges folders: a file missing from the update stays in the program folder.
    EXPECT_EQ(pw_test::read_file(f.install / "sounds" / "old.wav"), "old sound");
    EXPECT_EQ(pw_test::read_file(f.install / "sounds" / "new.wav"), "new sound");
    EXPECT_EQ(pw_test::read_file(f.install / "new" / "deep" / "it's.txt"), "quoted");
    EXPECT_TRUE(fs::is_directory(f.install / "empty folder"));
    EXPECT_EQ(pw_test::read_file(f.install / "copy.log"), "");

    // The restarted program runs independently of the script, so the test waits for the file
    // holding its process id. Adding that id to the list covers the program along with the other
    // started processes.
    const platform::ProcessId restarted = f.started.add(std::stoll(pw_test::wait_for_file(f.install / "probe-started.pid")));
    // The copy and the original probe are different files, so this shows that the installed one
    // was started.
    EXPECT_TRUE(platform::same_file(platform::process_executable(restarted), f.standin));
}

TEST(InstallScriptTest, AFailedMoveIsWrittenToTheCopyLogAndKeepsTheStagingFolder) {
    ScriptFolders f;
    // A file cannot replace a folder that holds something.
    pw_test::write_file(f.extract / "conflict", "file");
    fs::create_directories(f.install / "conflict");
    pw_test::write_file(f.install / "conflict" / "inside.txt", "kept");
    // Not Tidemover's executable under that id any more: spared.
    const platform::ProcessId other =
        f.started.add(platform::start_hidden(pw_test::probe_program(), {"sleep"}, f.dir.path()));
    // The process runs the probe while the script is told to expect "Tidemover" in the program
    // folder; the matching id alone must not be enough to end it.
    f.run_script(other, f.install / "Tidemover");

    EXPECT_TRUE(pw_test::is_running(other));
    // The space before the line end matches the batch file, where cmd's echo also prints the blank
    // in front of ">>". The script reports 8, the lowest code that the batch treats as a failure.
    EXPECT_EQ(pw_test::read_file(f.install / "copy.log"), "Robocopy failed with exit code 8 \n");
    EXPECT_EQ(pw_test::read_file(f.extract / "conflict"), "file");
    EXPECT_EQ(pw_test::read_file(f.install / "conflict" / "inside.txt"), "kept");
    // One conflict does not stop the rest: the other files are still moved, and only what could
    // not be moved stays in staging.
    EXPECT_EQ(pw_test::read_file(f.install / "notes.txt"), "new notes");
    // After a failed move the application is not started again, so the probe leaves no file with
    // its id.
    EXPECT_FALSE(fs::exists(f.install / "probe-started.pid"));
}
#endif
