/*
 * Tests the logging setup through the files it writes: record layout, line ends, uncaught errors,
 * repeated setup, shutdown and rotation by size. The LoggingTest cases share a fixture that points
 * the process-wide loggers at a file in a temporary directory; a test then logs and reads that
 * file back. Since the loggers outlive a single test, each case relies on SetUp to replace the
 * outputs left by the one before. RotatingLogFile and describe_error are tested directly, without
 * that global setup.
 */
#include "logging/logging.h"
#include "logging/rotating_file.h"

#include "support/log_lines.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace pagewell::logging {
namespace {

namespace fs = std::filesystem;
using pw_test::is_record;
using pw_test::log_lines;
using pw_test::read_file;
using pw_test::write_file;

class LoggingTest : public ::testing::Test {
protected:
    // Runs after the members are built, so log_path is already usable. The thread name is set here
    // because the expected records contain [MainThread].
    void SetUp() override {
        platform::set_current_thread_name("MainThread");
        setup_logging(log_path, false);
    }
    pw_test::TempDir dir;
    // Must stay below dir: members are initialised in declaration order, and this initialiser
    // reads dir.
    fs::path log_path = dir / "pagewell-test.log";
};

// Five calls give four records, as the debug one is below the level. The ASSERT on the count ends
// the test early, so the indexing after it cannot run past the end.
TEST_F(LoggingTest, RecordsCarryLevelLoggerAndThreadNames) {
    root()->debug("dropped below INFO");
    root()->info("plain {}", 1);
    root()->warn("careful");
    get("OrrinvaleAPIClient")->error("refused");
    // The name belongs to the calling thread, so it is set inside the lambda. The join makes sure
    // the record is written before the file is read.
    std::thread([] {
        platform::set_current_thread_name("UpdateCheck");
        root()->critical("from a worker");
    }).join();

    auto lines = log_lines(log_path);
    ASSERT_EQ(lines.size(), 4u) << read_file(log_path);
    EXPECT_TRUE(is_record(lines[0], "INFO root [MainThread]: plain 1")) << lines[0];
    EXPECT_TRUE(is_record(lines[1], "WARNING root [MainThread]: careful")) << lines[1];
    EXPECT_TRUE(is_record(lines[2], "ERROR OrrinvaleAPIClient [MainThread]: refused")) << lines[2];
    EXPECT_TRUE(is_record(lines[3], "CRITICAL root [UpdateCheck]: from a worker")) << lines[3];
}

TEST_F(LoggingTest, RecordsEndWithThePlatformsLineEndAlsoInsideTheMessage) {
    // The line break inside the message is converted like the final one: where the line end is CR
    // LF, the text ends in "two\r\nlines\r\n".
    root()->info("two\nlines");
    std::string text = read_file(log_path);
    std::string eol(text_line_end());
    // Without this check the unsigned subtraction below would wrap on an empty file.
    ASSERT_GE(text.size(), eol.size());
    EXPECT_EQ(text.substr(text.size() - eol.size()), eol);
    EXPECT_NE(text.find("two" + eol + "lines" + eol), std::string::npos);
}

TEST_F(LoggingTest, ErrorThatEscapesAThreadIsLoggedWithTheThreadsName) {
    // run_thread_body has to catch what the body throws, since an exception leaving a std::thread
    // function ends the process. Each error takes two lines, the record and the description, which
    // makes four in all.
    std::thread([] { run_thread_body("UpdaterDownload", [] { throw std::runtime_error("disk full"); }); }).join();
    std::thread([] { run_thread_body("Pool", [] { throw 42; }); }).join();

    auto lines = log_lines(log_path);
    ASSERT_EQ(lines.size(), 4u) << read_file(log_path);
    EXPECT_TRUE(is_record(lines[0], "CRITICAL root [UpdaterDownload]: Uncaught exception in thread UpdaterDownload"))
        << lines[0];
    EXPECT_EQ(lines[1], "std::runtime_error: disk full");
    EXPECT_TRUE(is_record(lines[2], "CRITICAL root [Pool]: Uncaught exception in thread Pool")) << lines[2];
    // A thrown int carries no text, so its description is the type name alone.
    EXPECT_EQ(lines[3], "int");
}

TEST_F(LoggingTest, UncaughtOnTheGuiThreadNamesTheErrorsTypeAndText) {
    try {
        throw std::invalid_argument("bad id");
    } catch (...) {
        // Takes no argument and so has to be called inside the handler, while the exception is
        // still the current one.
        log_current_uncaught();
    }
    auto lines = log_lines(log_path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_record(lines[0], "CRITICAL root [MainThread]: Uncaught exception")) << lines[0];
    EXPECT_EQ(lines[1], "std::invalid_argument: bad id");
}

TEST_F(LoggingTest, SettingUpAgainReplacesTheOutputs) {
    root()->info("first");
    fs::path other = dir / "other.log";
    // The second setup must drop the first file rather than add to it; otherwise log_path would
    // hold three lines instead of one. The logger "late" is first requested in this test after the
    // switch and must reach the new file too.
    setup_logging(other, false);
    root()->info("second");
    get("late")->info("third");
    EXPECT_EQ(log_lines(log_path).size(), 1u);
    EXPECT_EQ(log_lines(other).size(), 2u);
}

TEST_F(LoggingTest, ShutDownKeepsWhatWasWrittenAndReleasesTheFile) {
    root()->info("before");
    get("named")->info("named before");
    // Loggers stay callable after the shutdown, but their records no longer reach the file: four
    // calls, two lines.
    shutdown_logging();
    root()->info("after");
    get("named")->info("named after");
    const auto lines = log_lines(log_path);
    ASSERT_EQ(lines.size(), 2u) << read_file(log_path);
    EXPECT_TRUE(is_record(lines[1], "INFO named [MainThread]: named before")) << lines[1];
    // Closed: Windows refuses to remove a file that is still open.
    EXPECT_TRUE(fs::remove(log_path));
}

TEST_F(LoggingTest, LogFileThatCannotBeOpenedIsLeftOut) {
    fs::path blocked = dir / "blocked.log";
    // A directory occupying the path makes opening the log file fail on every platform. Setup has
    // to carry on without the file and leave the directory untouched.
    fs::create_directory(blocked);
    EXPECT_NO_THROW(setup_logging(blocked, true));
    EXPECT_NO_THROW(root()->info("to the console only"));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_TRUE(fs::is_empty(blocked));
}

TEST_F(LoggingTest, FullLogFileRotatesBeforeTheNextRecord) {
    // Ten bytes below the limit, so the next record cannot fit: its message alone has 18
    // characters.
    const std::string old_log(LOG_MAX_BYTES - 10, 'a');
    write_file(log_path, old_log);
    write_file(dir / "pagewell-test.log.1", "newer copy");
    write_file(dir / "pagewell-test.log.2", "older copy");
    // SetUp has already opened this path, so a second setup is needed to start from the prepared
    // contents. The next record then moves .1 to .2 and the log to .1, while "older copy" is
    // dropped because two copies are kept.
    setup_logging(log_path, false);
    root()->info("after the rotation");

    EXPECT_EQ(read_file(dir / "pagewell-test.log.2"), "newer copy");
    EXPECT_EQ(read_file(dir / "pagewell-test.log.1"), old_log);
    auto lines = log_lines(log_path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_record(lines[0], "INFO root [MainThread]: after the rotation"));
    EXPECT_FALSE(fs::exists(dir / "pagewell-test.log.3"));
}

// The rotation rule at its edges, with a small limit.
TEST(RotatingLogFile, RotatesWhenSizePlusRecordReachesTheLimit) {
    pw_test::TempDir dir;
    const fs::path path = dir / "x.log";
    const std::string eol(text_line_end());
    const std::uintmax_t limit = 40;
    {
        // 30 + 9 stays below 40: appended.
        write_file(path, std::string(30, 'a'));
        // The 30 bytes were there before the file was opened, so the size has to be taken from the
        // existing file and not counted from zero.
        RotatingLogFile file(path, limit, 2);
        // The line end counts towards the limit as it is stored. With a two-byte line end, 7
        // letters and 2 bytes make the 9 that bring the file to 39.
        file.write(std::string(9 - eol.size(), 'b') + "\n");
        EXPECT_EQ(fs::file_size(path), 39u);
        EXPECT_FALSE(fs::exists(dir / "x.log.1"));
        // 39 + a line end reaches 40: rotated first.
        file.write("\n");
        EXPECT_EQ(fs::file_size(dir / "x.log.1"), 39u);
        EXPECT_EQ(read_file(path), eol);
        // The second rotation shifts the newer copy to the older one.
        file.write(std::string(45, 'd') + "\n");
        EXPECT_EQ(read_file(dir / "x.log.2").size(), 39u);
        EXPECT_EQ(read_file(dir / "x.log.1"), eol);
        // A record longer than the limit is still written whole, never split or dropped.
        EXPECT_EQ(read_file(path), std::string(45, 'd') + eol);
    }
}

TEST(RotatingLogFile, EmptyFileIsNeverRotated) {
    pw_test::TempDir dir;
    const fs::path path = dir / "x.log";
    // The record exceeds the limit of 10 by itself, but rotating an empty file would gain no room
    // and only push an empty copy into the backups.
    RotatingLogFile file(path, 10, 2);
    file.write(std::string(25, 'z') + "\n");
    EXPECT_FALSE(fs::exists(dir / "x.log.1"));
    EXPECT_EQ(read_file(path), std::string(25, 'z') + std::string(text_line_end()));
}

TEST(DescribeError, ReadableTypeAndText) {
    EXPECT_EQ(describe_error(std::make_exception_ptr(std::runtime_error("boom"))), "std::runtime_error: boom");
    EXPECT_EQ(describe_error(std::make_exception_ptr(std::out_of_range("x"))), "std::out_of_range: x");
    // A null exception_ptr must not be rethrown to inspect it, so it gets a fixed text.
    EXPECT_EQ(describe_error(nullptr), "unknown error");
}

}  // namespace
}  // namespace pagewell::logging
