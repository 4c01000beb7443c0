/*
 * Checks how list_backups turns the file names in the backups folder into labelled entries, newest
 * first. The fixture creates a database for each test and plants files with dummy content, so a
 * listing can draw only on their names. Names of another form are left out, while those with an
 * impossible date or time are also reported in the log. To see those warnings, a test hangs an
 * in-memory sink on the process logger for the duration of the call.
 */
#include "logging/logging.h"
#include "store/backup.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>

using namespace pagewell::store;
using pw_store_test::StoreTest;

namespace fs = std::filesystem;

namespace {

// Records what the process logger writes while it lives.
class LogCapture {
public:
    // The ring holds the last 64 messages and drops older ones, so a test that logs more would
    // lose its first lines.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        pagewell::logging::root()->sinks().push_back(sink_);
    }
    ~LogCapture() {
        // Removes this sink by pointer and leaves the logger's other sinks in place. Without it
        // the logger, which shares ownership, would go on filling the buffer after the test.
        auto& sinks = pagewell::logging::root()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    std::vector<std::string> lines() { return sink_->last_formatted(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

class BackupList : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }

    fs::path backups() const { return dir / "backups"; }

    // Creates the folder on demand, so a test that plants nothing still starts without one.
    void plant(const std::string& name) {
        fs::create_directories(backups());
        pw_test::write_file(backups() / name, "old");
    }
};

TEST_F(BackupList, NoFolderOrAnEmptyOneListsNothing) {
    EXPECT_TRUE(list_backups().empty());
    fs::create_directories(backups());
    EXPECT_TRUE(list_backups().empty());
}

// In a label the microseconds are dropped and the hyphens of the reason become spaces, but its
// case stays: 20240229-235959-999999-Leap-Day reads 29/02/2024 23:59:59 - Leap Day.
TEST_F(BackupList, LabelsNewestFirstLeavingOutNamesThatDoNotReadAsABackup) {
    for (const char* name : {
             "db-20261018-140233-123456-delete-note-12.dat",
             "db-20261019-090000-000001-before-restore.dat",
             "db-20250101-000000-000000-cleanup.dat",
             "db-20240229-235959-999999-Leap-Day.DAT",
             "db-9.dat",                                        // this database's, but no stamp and reason
             "db-20261020-000000-000000-.dat",                  // no reason
             "db-dev-20261021-000000-000000-cleanup.dat",       // another database's
         })
        plant(name);

    const auto entries = list_backups();
    std::vector<std::string> labels;
    for (const auto& e : entries) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "19/10/2026 09:00:00 - before restore",
                          "18/10/2026 14:02:33 - delete note 12",
                          "01/01/2025 00:00:00 - cleanup",
                          "29/02/2024 23:59:59 - Leap Day",
                      }));
    // Stops before entries[3] is read from a shorter list.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, backups() / "db-20261019-090000-000001-before-restore.dat");
    EXPECT_EQ(entries[3].path, backups() / "db-20240229-235959-999999-Leap-Day.DAT");
}

TEST_F(BackupList, StampThatIsNoDateOrTimeIsSkippedWithAWarning) {
    // Each name has the right digit layout with one field out of range, such as 29 February in
    // 2023, which is no leap year, or hour 24.
    const char* const bad[] = {
        "db-20230229-120000-000000-no-leap-day.dat", "db-20261301-120000-000000-month-13.dat",
        "db-20261000-120000-000000-day-0.dat",       "db-00000101-120000-000000-year-0.dat",
        "db-20261018-240000-000000-hour-24.dat",     "db-20261018-126000-000000-minute-60.dat",
        "db-20261018-120060-000000-second-60.dat",
    };
    for (const char* name : bad) plant(name);
    plant("db-20200101-120000-000000-good.dat");

    LogCapture log;
    const auto entries = list_backups();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].label, "01/01/2020 12:00:00 - good");

    const auto lines = log.lines();
    for (const char* name : bad) {
        // Exactly one line must hold both the level and the file name, so a missing warning fails
        // and so does a repeated one.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find("warning") != std::string::npos &&
                                           line.find(name) != std::string::npos;
                                }),
                  1)
            << name;
    }
    // They still count for the retention.
    EXPECT_EQ(_backup_files().size(), std::size(bad) + 1);
}

}  // namespace
