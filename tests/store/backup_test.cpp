#include "store/backup.h"
#include "store/database.h"
#include "store/schema.h"
#include "store_fixture.h"

#include "platform/platform.h"
#include "text/datetime.h"

#include <regex>
#include <stdexcept>

using namespace pagewell::store;
using pw_store_test::files_in;
using pw_store_test::raw_open;
using pw_store_test::StoreTest;

namespace fs = std::filesystem;

namespace {

class BackupTest : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }
    void TearDown() override {
        detail::set_backup_copy_hook(nullptr);
        StoreTest::TearDown();
    }

    fs::path backups() const { return dir / "backups"; }

    // A backup file of the given name with a little content, as an earlier run left it.
    void plant(const std::string& name) {
        fs::create_directories(backups());
        pw_test::write_file(backups() / name, "old");
    }
};

std::string stamp_now() {
    return pagewell::text::format_datetime(pagewell::platform::now_local(), "%Y%m%d-%H%M%S-%f");
}

TEST_F(BackupTest, FileNameIsStemLocalTimeCleanedReasonAndSuffix) {
    struct Case {
        const char* reason;
        const char* in_name;
    } cases[] = {
        {"delete-note-7", "delete-note-7"},
        {" Cleanup ", "cleanup"},
        {"before/restore: x", "before-restore-x"},
        {"Before Restore!", "before-restore"},
        {"***", "backup"},
        {" -- ", "backup"},
        {"\u212A", "k"},  // KELVIN SIGN lowers to the letter k
        {"\u00DCn\u00EFcode", "n-code"},
        {"migration-v3", "migration-v3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string before = stamp_now();
        const auto path = create_backup(c.reason);
        const std::string after = stamp_now();
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->parent_path(), backups());
        const std::string name = pagewell::platform::path_to_utf8(path->filename());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(db-(\d{8}-\d{6}-\d{6})-(.*)\.dat)"))) << name;
        EXPECT_EQ(m[2].str(), c.in_name);
        EXPECT_LE(before, m[1].str());
        EXPECT_LE(m[1].str(), after);
    }
    EXPECT_EQ(files_in(backups()).size(), std::size(cases));
}

TEST_F(BackupTest, BackupIsAConsistentCopyOfTheLiveDatabase) {
    database().execute(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES (?, ?, 1))", {"kept", "n"});
    database().close();  // the copy opens the shared connection again by itself
    const auto path = create_backup("delete-note-1");
    ASSERT_TRUE(path);
    auto copy = raw_open(*path);
    EXPECT_EQ(copy.execAndGet("SELECT content FROM note").getString(), "kept");
    EXPECT_EQ(copy.execAndGet("PRAGMA user_version").getInt(), 3);
}

TEST_F(BackupTest, NoBackupWhileTheDatabaseFileDoesNotExist) {
    configure_database(dir / "elsewhere" / "db.dat");  // bound, never connected: no file yet
    EXPECT_FALSE(create_backup("cleanup").has_value());
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "backups"));
}

TEST_F(BackupTest, RetentionKeepsTheNewestTwentyOfThisDatabaseOnly) {
    // Twenty backups of db.dat, one of them in upper case: ignoring case it is the newest of the
    // planted ones, by bytes it would be the oldest.
    for (int i = 0; i < 19; ++i) plant("db-2020010" + std::to_string(i / 10 + 1) + "-0000" + std::to_string(10 + i) + "-000000-x.dat");
    plant("DB-20210101-000000-000000-UPPER.DAT");
    const std::vector<std::string> others{"db-dev-20190101-000000-000000-cleanup.dat",
                                          "db-dev-20190101-000001-000000-cleanup.dat", "db-notes.txt", "db-x.dat"};
    for (const auto& name : others) plant(name);

    const auto path = create_backup("cleanup");
    ASSERT_TRUE(path);

    const auto files = files_in(backups());
    EXPECT_EQ(std::count(files.begin(), files.end(), "db-20200101-000010-000000-x.dat"), 0) << "the oldest goes";
    EXPECT_EQ(std::count(files.begin(), files.end(), "DB-20210101-000000-000000-UPPER.DAT"), 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), pagewell::platform::path_to_utf8(path->filename())), 1);
    for (const auto& name : others) EXPECT_EQ(std::count(files.begin(), files.end(), name), 1) << name;
    EXPECT_EQ(_backup_files().size(), 20u);
    EXPECT_EQ(files.size(), 20u + others.size());

    // Below the limit nothing goes.
    fs::remove(backups() / "db-20200101-000011-000000-x.dat");
    fs::remove(backups() / "db-20200101-000012-000000-x.dat");
    create_backup("cleanup");
    EXPECT_EQ(_backup_files().size(), 19u);
}

TEST_F(BackupTest, BackupTakenWhileTheClockIsBehindTheNewestNameIsKept) {
    // Backups named in the future, as after the clock was set back: the new one sorts oldest.
    for (int i = 0; i < 20; ++i) plant("db-2999010" + std::to_string(i / 10 + 1) + "-0000" + std::to_string(10 + i) + "-000000-x.dat");

    const auto path = create_backup("delete-note-3");
    ASSERT_TRUE(path);

    EXPECT_TRUE(fs::exists(*path));
    const auto kept = _backup_files();
    EXPECT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), *path);
    EXPECT_FALSE(fs::exists(backups() / "db-29990101-000010-000000-x.dat"));
}

TEST_F(BackupTest, CopyThatFailsLeavesNoBackupFile) {
    for (int i = 0; i < 20; ++i) plant("db-2020010" + std::to_string(i / 10 + 1) + "-0000" + std::to_string(10 + i) + "-000000-x.dat");
    const auto planted = files_in(backups());

    int copies = 0;
    detail::set_backup_copy_hook([&] {
        ++copies;
        // The copy is written under a partial name that a running backup holds a claim on.
        std::vector<fs::path> parts;
        for (const std::string& name : files_in(backups()))
            if (name.starts_with("~db-") && name.ends_with(".dat.part")) parts.push_back(backups() / name);
        EXPECT_EQ(parts.size(), 1u);
        for (const fs::path& part : parts) EXPECT_FALSE(pagewell::platform::try_claim_file(part)) << part;
        throw std::runtime_error("disk full");
    });
    EXPECT_THROW(create_backup("cleanup"), std::runtime_error);
    EXPECT_EQ(copies, 1);

    // Nothing new in the folder, no partial file, and the retention did not run.
    EXPECT_EQ(files_in(backups()), planted);

    detail::set_backup_copy_hook(nullptr);
    ASSERT_TRUE(create_backup("cleanup"));
    EXPECT_EQ(_backup_files().size(), 20u);
}

TEST_F(BackupTest, PartialFilesNoBackupIsWritingGoWithTheNextBackup) {
    // As backups that were killed left them: partial files, one with its journal, and a journal
    // whose partial file is gone; none of them counts as a backup.
    for (int i = 0; i < 19; ++i) plant("db-2020010" + std::to_string(i / 10 + 1) + "-0000" + std::to_string(10 + i) + "-000000-x.dat");
    const std::vector<std::string> abandoned{
        "~db-20240101-000000-000000-cleanup.dat.part",
        "~db-20240101-000000-000000-cleanup.dat.part-journal",
        "~db-20240102-000000-000000-delete-note-3.dat.part",
        "~DB-20240103-000000-000000-CLEANUP.DAT.part",
        "~db-20240104-000000-000000-cleanup.dat.part-journal",
    };
    for (const auto& name : abandoned) plant(name);
    // What stays: the partial file of a backup still running (its claim held, here by the test),
    // the partials of another database, and files that only look alike.
    const fs::path running = backups() / "~db-20240105-000000-000000-cleanup.dat.part";
    const pagewell::platform::FileClaim claim = pagewell::platform::create_claimed_file(running);
    plant("~db-20240105-000000-000000-cleanup.dat.part-journal");
    const std::vector<std::string> others{
        "~db-dev-20240101-000000-000000-cleanup.dat.part",
        "~db-dev-20240101-000000-000000-cleanup.dat.part-journal",
        "~notes.part",
        "db-20240101-000000-000000-cleanup.dat.part",
    };
    for (const auto& name : others) plant(name);

    const auto made = create_backup("cleanup");
    ASSERT_TRUE(made);

    const auto files = files_in(backups());
    for (const auto& name : abandoned) EXPECT_EQ(std::count(files.begin(), files.end(), name), 0) << name;
    for (const auto& name : others) EXPECT_EQ(std::count(files.begin(), files.end(), name), 1) << name;
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(backups() / "~db-20240105-000000-000000-cleanup.dat.part-journal"));
    EXPECT_EQ(_backup_files().size(), 20u) << "nineteen planted and the new one: no partial counted, none deleted";
}

TEST(BackupNames, BelongToTheirDatabaseIgnoringCase) {
    struct Case {
        const char* name;
        bool of_db_dat;
    } cases[] = {
        {"db-20260101-000000-000000-cleanup.dat", true},
        {"DB-20260101-000000-000000-CLEANUP.DAT", true},
        {"db-9.dat", true},
        {"db-dev-20260101-000000-000000-cleanup.dat", false},
        {"db-.dat", false},
        {"db-1.txt", false},
        {"db-1", false},
        {"xdb-1.dat", false},
        {"~db-20260101-000000-000000-cleanup.dat.part", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_backup_name(c.name, "db", ".dat"), c.of_db_dat) << c.name;
}

}  // namespace
