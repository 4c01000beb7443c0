/*
 * Checks the text of log entries, first through format_entry alone with a fixed time, then through
 * an InstallLog that writes to a real file, which is read back line by line once the log is
 * closed. A last case covers a log path that is already taken by a folder.
 */
#include "installer/install_log.h"
#include "log_entries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;
using pagewell::installer::InstallLog;

TEST(InstallLogTest, EntryIsLevelMessageAndLocalTimeWithMillisecondsEndingInCrLf) {
    // The fraction is 123999 and the expected stamp ends in ",123": it is cut down to whole
    // milliseconds, not rounded up to 124.
    const pagewell::text::DateTime t{2026, 3, 1, 9, 5, 7, 123999};
    EXPECT_EQ(pagewell::installer::format_entry("INFO", "Extraction complete: C:\\P\\tmp", t, ""),
              "INFO: Extraction complete: C:\\P\\tmp. 2026-03-01 09:05:07,123\r\n");
    // A bare LF in the message or in the description comes out as CR LF, and the last description
    // line gets a line end of its own.
    EXPECT_EQ(pagewell::installer::format_entry("ERROR", "two\nlines", t, "  in f (a.cpp:1)\nkind: text"),
              "ERROR: two\r\nlines. 2026-03-01 09:05:07,123\r\n  in f (a.cpp:1)\r\nkind: text\r\n");
}

TEST(InstallLogTest, AppendsEntriesAndDescribesACaughtError) {
    pw_test::TempDir dir;
    const fs::path path = dir / "Tidemover.log";
    pw_test::write_file(path, "INFO: earlier run. 2026-01-01 00:00:00,000\r\n");
    {
        InstallLog log(path);
        log.info("Processing archive");
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            log.error("Error extracting a.txt", std::current_exception());
        }
    }
    const std::vector<std::string> lines = pw_test::install_log_lines(path);
    // The earlier line, the info entry, the error entry and its two description lines make five; a
    // log that emptied the file on opening would give four.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "INFO: earlier run. 2026-01-01 00:00:00,000");
    const std::regex stamp(R"(\. \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}$)");
    EXPECT_TRUE(std::regex_search(lines[1], stamp)) << lines[1];
    EXPECT_EQ(lines[1].substr(0, 25), "INFO: Processing archive.");
    EXPECT_EQ(lines[2].substr(0, 30), "ERROR: Error extracting a.txt.");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(  in .*AppendsEntries.* \(install_log_test\.cpp:\d+\))")))
        << lines[3];
    EXPECT_EQ(lines[4], "std::runtime_error: disk full");
}

TEST(InstallLogTest, AFolderWhereTheLogShouldBeIsAnError) {
    pw_test::TempDir dir;
    fs::create_directory(dir / "Tidemover.log");
    EXPECT_THROW(InstallLog(dir / "Tidemover.log"), fs::filesystem_error);
}
