/*
 * Tests restore_backup() on real database files: which ones it accepts, which it refuses, and what
 * is left when a step fails. Files to restore come from create_backup() or are built over raw
 * SQLite connections, and the outcome is read back through database(), from the files in the
 * backup folder or from the bytes of the live file. The fixture records the two restore events,
 * which show how far a restore came. No event means it stopped before or in the safety backup,
 * "before_restore" alone that the copy failed, and both that the live data was replaced.
 */
#include "store/backup.h"
#include "store/categories.h"
#include "store/database.h"
#include "store/drafts.h"
#include "store/errors.h"
#include "store/events.h"
#include "store/notes.h"
#include "store/restore.h"
#include "store/schema.h"
#include "store_fixture.h"

#include "platform/platform.h"

#include <stdexcept>

using namespace pagewell::store;
using pw_store_test::files_in;
using pw_store_test::raw_open;
using pw_store_test::StoreTest;
using pw_store_test::user_version_of;

namespace fs = std::filesystem;

namespace {

struct Heard {
    std::string event;
    fs::path backup_path;
    bool file_there = false;  // whether the backup file still existed when the event came
};

// Gives each test a database of its own and collects the restore events in `heard`. Nothing
// empties that list during a test, so a test with two restores finds the events of both in it.
class RestoreTest : public StoreTest {
protected:
    void SetUp() override {
        init_db(db_path());
        // Each handler captures its own copy of the event name, as the loop variable is gone when
        // the event comes. The file is looked for inside the handler because it may be deleted
        // between the two events.
        for (const char* event : {events::BEFORE_RESTORE, events::RESTORED})
            listeners.emplace_back(event, [this, event](const EventArgs& args) {
                const auto& path = args.get<fs::path>("backup_path");
                heard.push_back({event, path, fs::exists(path)});
            });
    }
    // The hook and the handlers go before the base class tears down. A hook set by a test can
    // refer to locals of the test body, which no longer exist here, and the handlers write into
    // this fixture.
    void TearDown() override {
        detail::set_backup_copy_hook(nullptr);
        listeners.clear();
        StoreTest::TearDown();
    }

    fs::path backups() const { return dir / "backups"; }

    // Only the names, in order of arrival, so that one comparison shows which events came, how
    // often and in what order.
    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& h : heard) names.push_back(h.event);
        return names;
    }

    // The live notes' names in id order.
    static std::vector<std::string> live_notes() {
        // Read through the store's own database(), so a call after a restore also shows that the
        // store can still be used.
        std::vector<std::string> names;
        for (const Row& row : database().fetch_all(R"(SELECT "name" FROM "note" ORDER BY "id")"))
            names.push_back(row[0].as_text());
        return names;
    }

    // Opens the file over a connection of its own, which leaves the live database alone and closes
    // on return. The statement is declared after the connection, so it is destroyed before it, as
    // SQLite needs.
    static std::vector<std::string> notes_in_file(const fs::path& path) {
        auto db = raw_open(path);
        SQLite::Statement q(db, R"(SELECT "name" FROM "note" ORDER BY "id")");
        std::vector<std::string> names;
        while (q.executeStep()) names.push_back(q.getColumn(0).getString());
        return names;
    }

    // SQLite answers with the single row "ok" for a sound database and with its findings
    // otherwise, so the first row is enough.
    static std::string integrity_check() { return database().fetch_one("PRAGMA integrity_check")->at("integrity_check").as_text(); }

    std::vector<ScopedHandler> listeners;
    std::vector<Heard> heard;
};

// Twenty backups are kept. The file to restore is the oldest of twenty, so the safety backup,
// number 21, pushes out the very file being restored. The restore passes only if it has taken the
// contents before that happens.
TEST_F(RestoreTest, OldestOfTwentyComesBackAlthoughTheSafetyBackupDeletesItsFile) {
    const Note kept = create_note("Kept", "text of then", ROOT_CATEGORY_ID);
    save_draft(kept.id, "unsaved then");
    const auto oldest = create_backup("delete-note-9");
    ASSERT_TRUE(oldest);

    // The live state now differs from the backup in a name, an extra note and the draft, so each
    // of them shows whether it was replaced.
    update_note_name(kept.id, "Changed");
    create_note("Later", "", ROOT_CATEGORY_ID);
    save_draft(kept.id, "unsaved now");
    // These 19 and the one above fill the folder to exactly 20 without deleting anything yet,
    // which the two assertions below confirm.
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(create_backup("cleanup"));
    ASSERT_EQ(_backup_files().size(), 20u);
    ASSERT_EQ(_backup_files().front(), *oldest);

    restore_backup(*oldest);

    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(get_note(kept.id).content, "text of then");
    EXPECT_FALSE(get_draft()) << "the backup's draft is dropped as well";

    ASSERT_EQ(event_names(), (std::vector<std::string>{"before_restore", "restored"}));
    EXPECT_EQ(heard[0].backup_path, *oldest);
    EXPECT_EQ(heard[1].backup_path, *oldest);
    // The event still names the backup's path, although nothing is there any more; a listener must
    // not count on opening it.
    EXPECT_FALSE(heard[1].file_there) << "the retention of the safety backup took the restored file";

    // The safety backup holds the state before the restore and is now the newest of twenty.
    EXPECT_EQ(_backup_files().size(), 20u);
    // list_backups() starts with the newest, while _backup_files() starts with the oldest.
    const auto listed = list_backups();
    ASSERT_FALSE(listed.empty());
    EXPECT_TRUE(listed.front().label.ends_with(" - before restore")) << listed.front().label;
    // The changed name and the later note prove that the safety backup was taken before the live
    // data was overwritten.
    EXPECT_EQ(notes_in_file(listed.front().path), (std::vector<std::string>{"Changed", "Later"}));
}

// The file has the oldest schema and lies outside the backup folder. It must arrive migrated to
// the latest version, and the migration must not add a backup of its own beside the safety backup.
TEST_F(RestoreTest, BackupOfAnOlderSchemaIsMigratedWithoutAMigrationBackup) {
    const fs::path old_file = dir / "elsewhere" / "old.dat";
    fs::create_directories(old_file.parent_path());
    {
        auto old = raw_open(old_file);
        old.exec(R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))");
        old.exec(R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))");
        // The first category has another name and a parent that does not exist. The restore has to
        // repair it to "root" with a NULL parent, as checked below.
        old.exec(R"(INSERT INTO "category" VALUES (1, 'Notes', 4), (2, 'Work', 1))");
        old.exec(R"(INSERT INTO "note" VALUES (1, 'from long ago', 'Old', 2))");
        // An old program wrote small pages; the snapshot in memory must take them as they are.
        old.exec("PRAGMA page_size = 1024");
        // A new page size takes effect in an existing file only when VACUUM rewrites it.
        old.exec("VACUUM");
    }
    // None of the statements above set user_version, so it still has SQLite's initial value, 0.
    ASSERT_EQ(user_version_of(old_file), 0);

    restore_backup(old_file);

    EXPECT_EQ(user_version_of(db_path()), LATEST_SCHEMA_VERSION);
    const Note old = get_note(1);
    EXPECT_EQ(old.content, "from long ago");
    // The migration adds the time columns but invents no times for notes that had none.
    EXPECT_FALSE(old.created_at);
    EXPECT_EQ(old.kind, "");
    const auto root = database().fetch_one(R"(SELECT "name", "parent_id" FROM "category" WHERE "id" = 1)");
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)[0].as_text(), "root");
    EXPECT_TRUE((*root)[1].is_null());
    // The new schema works: the triggers stamp a new note, the unique index refuses a clash.
    EXPECT_TRUE(create_note("New", "", 2).id > 1);
    EXPECT_TRUE(database().fetch_one(R"(SELECT 1 FROM "note" WHERE "name" = 'New' AND "created_at" IS NOT NULL)"));
    // "old" clashes with the restored "Old" in category 2, because the unique index compares
    // lower(trim(name)).
    EXPECT_THROW(create_note("old", "", 2), IntegrityError);

    const auto files = files_in(backups());
    ASSERT_EQ(files.size(), 1u) << "only the safety backup, no migration backup";
    EXPECT_TRUE(files[0].ends_with("-before-restore.dat")) << files[0];
}

// Text, a missing file and a folder must all fail while the file is being read, before the first
// event and so before the safety backup.
TEST_F(RestoreTest, FileThatIsNoDatabaseChangesNothing) {
    create_note("Live", "", ROOT_CATEGORY_ID);
    pw_test::write_file(dir / "text.dat", "This is not an SQLite file, only some text that is long enough to look.");
    fs::create_directories(dir / "folder.dat");
    const fs::path cases[] = {dir / "text.dat", dir / "missing.dat", dir / "folder.dat"};
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        // DatabaseError is the expected outcome. RestoreIncompleteError would claim that the live
        // data is already replaced, so it counts as a failure, and an exception of another type
        // ends the test by escaping.
        try {
            restore_backup(path);
            ADD_FAILURE() << "restored from a file that is no database";
        } catch (const RestoreIncompleteError& e) {
            ADD_FAILURE() << "reported the data as replaced: " << e.what();
        } catch (const DatabaseError&) {
        }
        EXPECT_EQ(live_notes(), (std::vector<std::string>{"Live"}));
        EXPECT_TRUE(heard.empty()) << "no event";
        EXPECT_TRUE(files_in(backups()).empty()) << "no safety backup";
    }
}

// A backup of a few hundred small notes, so that it has pages in the middle; its path.
fs::path sound_backup_of_many_notes(const fs::path& at) {
    {
        // The connection lives in a block of its own, so the file is closed before the caller
        // reads or restores it. No user_version is set, so a restore also has to migrate this
        // file.
        auto db = raw_open(at);
        db.exec(R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))");
        db.exec(R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))");
        db.exec(R"(INSERT INTO "category" VALUES (1, 'root', NULL))");
        // The recursive query counts from 1 to 300, and printf with %.500c repeats the character
        // 500 times. That makes about 150,000 bytes of content, so the middle of the file holds
        // notes rather than the schema on the first page.
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                R"(INSERT INTO "note" ("content", "name", "parent_id") SELECT printf('%.500c', 'x'), 'Note ' || i, 1 FROM n)");
    }
    return at;
}

// One page in the middle overwritten: the file keeps its size and its header.
fs::path with_damaged_middle_page(const fs::path& file) {
    int page_size = 0;
    int pages = 0;
    {
        // Page size and count are asked from SQLite, and the connection is closed before the file
        // is read and rewritten as plain bytes.
        auto db = raw_open(file);
        page_size = db.execAndGet("PRAGMA page_size").getInt();
        pages = db.execAndGet("PRAGMA page_count").getInt();
    }
    std::string bytes = pw_test::read_file(file);
    // Pages are counted from 0 here: 40 pages of 4096 bytes would give page 20 at offset 81920.
    // With two or more pages the result is at least 1, so the first page with the header stays
    // whole.
    const std::size_t middle = static_cast<std::size_t>(pages / 2) * static_cast<std::size_t>(page_size);
    // As many bytes go in as come out. A page starting with 0x5a has no valid b-tree page type,
    // which SQLite's checks report.
    bytes.replace(middle, static_cast<std::size_t>(page_size), static_cast<std::size_t>(page_size), '\x5a');
    pw_test::write_file(file, bytes);
    return file;
}

// Each file here can be found and read but must not be restored: one is damaged, two are next to
// empty and one belongs to another program. The refusal has to come before the first event.
TEST_F(RestoreTest, DamagedEmptyOrForeignBackupIsRefusedBeforeAnythingChanges) {
    for (int i = 1; i <= 5; ++i) create_note("Live " + std::to_string(i), "kept", ROOT_CATEGORY_ID);
    fs::create_directories(backups());
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);

    const fs::path damaged = with_damaged_middle_page(sound_backup_of_many_notes(elsewhere / "damaged.dat"));
    {
        auto check = raw_open(damaged);
        // Guards the test itself: if the overwritten page went unnoticed by SQLite, the case below
        // would prove nothing.
        ASSERT_NE(check.execAndGet("PRAGMA quick_check").getString(), "ok") << "the fixture is not damaged";
    }
    // SQLite takes a file of zero bytes for a valid empty database, so this one is refused for its
    // missing table and not as unreadable.
    pw_test::write_file(elsewhere / "empty.dat", "");
    pw_test::write_file(elsewhere / "one-byte.dat", "S");
    {
        auto foreign = raw_open(elsewhere / "foreign.dat");
        // Has a "note" table but no "category", so the expected error names the category table.
        foreign.exec(R"(CREATE TABLE "note" ("id" INTEGER PRIMARY KEY, "text" TEXT))");
    }

    struct Case {
        fs::path file;
        std::string error_starts;
    } cases[] = {
        {damaged, "The backup file is damaged: "},
        {elsewhere / "empty.dat", "The backup file holds no notes: it has no table \"category\"."},
#ifdef _WIN32  // SQLite's Windows file layer refuses a file shorter than its header at once.
        {elsewhere / "one-byte.dat", "file is not a database"},
#else
        {elsewhere / "one-byte.dat", "The backup file holds no notes: it has no table \"category\"."},
#endif
        {elsewhere / "foreign.dat", "The backup file holds no notes: it has no table \"category\"."},
    };
    // Comparing the bytes of the live file is stricter than comparing its notes: a rewritten
    // header or a half-done copy would show as well.
    const std::string live_bytes = pw_test::read_file(db_path());
    const auto backups_before = files_in(backups());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        try {
            restore_backup(c.file);
            ADD_FAILURE() << "restored";
        } catch (const RestoreIncompleteError& e) {
            ADD_FAILURE() << "reported the data as replaced: " << e.what();
        } catch (const DatabaseError& e) {
            // Only the start is compared, because the text after "damaged: " depends on what the
            // check found.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error_starts)) << e.what();
        }
        EXPECT_TRUE(heard.empty()) << "no \"before_restore\", so no safety backup";
        EXPECT_EQ(files_in(backups()), backups_before);
        // Compared inside EXPECT_TRUE, so a failure prints the message and not two binary files.
        EXPECT_TRUE(pw_test::read_file(db_path()) == live_bytes) << "the live file changed";
    }
    EXPECT_EQ(live_notes().size(), 5u);

    // The sound file the damaged one was made from restores.
    restore_backup(sound_backup_of_many_notes(elsewhere / "sound.dat"));
    // The five live notes are replaced by the 300, not joined with them.
    EXPECT_EQ(live_notes().size(), 300u);
}

// What the program wrote at each schema version, as its own statements made the files.
constexpr const char* CATEGORY_TABLE =
    R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))";
// Serves for version 0 as well as version 1; those two differ in the unique name indexes, not in
// this table.
constexpr const char* NOTE_TABLE_V1 =
    R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))";
// Version 2 adds the two time columns, which the stamp triggers fill.
constexpr const char* NOTE_TABLE_V2 =
    R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, "created_at" DATETIME, "modified_at" DATETIME, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))";
// What version 0 has besides its two main tables. This text and the triggers end with a semicolon,
// the other pieces do not, so the callers put one between them.
constexpr const char* REST_OF_V0 = R"(
    CREATE INDEX "note_parent_id" ON "note" ("parent_id");
    CREATE TABLE "draft" ("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, FOREIGN KEY ("note_id") REFERENCES "note" ("id") ON DELETE CASCADE);
    CREATE INDEX "category_parent_id" ON "category" ("parent_id");
)";
// SQLite treats NULLs in a unique index as different from each other, so two top-level categories
// of the same name would both pass. COALESCE maps their parent to 0, and " Root" and "root" both
// become (0, 'root').
constexpr const char* CATEGORY_NAME_INDEX =
    R"(CREATE UNIQUE INDEX "category_parent_name_nocase" ON "category" (COALESCE("parent_id", 0), lower(trim("name"))))";
// "parent_id" is NOT NULL in this table, so it needs no COALESCE.
constexpr const char* NOTE_NAME_INDEX =
    R"(CREATE UNIQUE INDEX "note_parent_name_nocase" ON "note" ("parent_id", lower(trim("name"))))";
// A note inserted with a creation time keeps it. The UPDATE inside each trigger sets time columns
// only, so it does not set off the second trigger, which listens to name and content. IS NOT also
// compares correctly when a content is NULL.
constexpr const char* STAMP_TRIGGERS = R"(
        CREATE TRIGGER note_stamp_created AFTER INSERT ON note
        WHEN NEW.created_at IS NULL
        BEGIN
            UPDATE note SET created_at = datetime('now'), modified_at = datetime('now') WHERE id = NEW.id;
        END;
        CREATE TRIGGER note_stamp_modified AFTER UPDATE OF name, content ON note
        WHEN NEW.name IS NOT OLD.name OR NEW.content IS NOT OLD.content
        BEGIN
            UPDATE note SET modified_at = datetime('now') WHERE id = NEW.id;
        END;
)";
// Names its columns, so the same text fits the note tables of versions 1 and 2. Where the triggers
// are created first, these notes are stamped as they go in.
constexpr const char* SOME_NOTES =
    R"(INSERT INTO "category" VALUES (1, 'root', NULL), (2, 'Work', 1); INSERT INTO "note" ("id", "content", "name", "parent_id") VALUES (1, 'first', 'Plan', 2), (2, 'second', 'Ideas', 1))";

// A hostile or foreign file is refused before anything happens, with the first way in which it
// differs from the program's own schema. Each case starts from a backup this program made.
TEST_F(RestoreTest, BackupWithAForeignSchemaIsRefusedWithItsFirstDifference) {
    for (int i = 1; i <= 3; ++i) create_note("Live " + std::to_string(i), "kept", ROOT_CATEGORY_ID);
    const auto made = create_backup("cleanup");
    ASSERT_TRUE(made);
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path pristine = elsewhere / "pristine.dat";
    // Moved out of the backup folder, so that the folder is empty when the cases begin and the
    // file is out of reach of later backups.
    fs::rename(*made, pristine);
    // From here on the live data and the backup differ, so an unwanted restore would show in the
    // names.
    update_note_name(1, "Changed since");

    // The cases that make the draft table anew repeat this constraint exactly, so that only the
    // intended difference remains.
    constexpr const char* DRAFT_FOREIGN_KEY = R"(FOREIGN KEY ("note_id") REFERENCES "note" ("id") ON DELETE CASCADE)";
    const std::string draft_as = R"(DROP TABLE "draft"; CREATE TABLE "draft" )";
    // 21 characters, 300 times x and 2 more make 323. The message is expected to show the first
    // 120, which are the 21 and 99 of the x, followed by "...".
    const std::string long_check = "CHECK (\"content\" <> '" + std::string(300, 'x') + "')";
    // If this trigger reached the live database, one update of a note would delete all the others.
    const std::string hostile_body = R"(BEGIN DELETE FROM note WHERE id <> NEW.id; END)";
    // Renaming category 1 frees the name "root" for a second top-level category. Repairing
    // category 1 back to "root" then gives two entries (0, 'root') in the unique index, so the
    // repair fails.
    constexpr const char* ROOT_CLASH =
        R"(UPDATE "category" SET "name" = 'Notes' WHERE "id" = 1; INSERT INTO "category" VALUES (7, 'root', NULL))";
    // A file whose migration stopped after step 1: version 0, the new indexes, no note times yet.
    const std::string cut_short = std::string(R"(DROP TABLE "draft"; DROP TABLE "note"; DROP TABLE "category"; )") +
                                  CATEGORY_TABLE + ";" + NOTE_TABLE_V1 + ";" + REST_OF_V0 + CATEGORY_NAME_INDEX + ";" +
                                  NOTE_NAME_INDEX + R"(; INSERT INTO "category" VALUES (1, 'root', NULL); PRAGMA user_version = 0)";
    // Each SQL text runs on a fresh copy of the pristine backup, so the order of the cases does
    // not matter. `difference` is the message after its fixed start. Only the first difference is
    // told: the extra "log" table also brings "sqlite_sequence" with it, but only "log" is named.
    // SQLite keeps "sqlite_sequence" when the AUTOINCREMENT table is dropped, hence the case of
    // its own.
    const struct {
        const char* what;
        std::string sql;
        std::string difference;
    } cases[] = {
        {"notes of another program", R"(DROP TABLE "note"; CREATE TABLE "note" ("key" INTEGER PRIMARY KEY, "text" TEXT))",
         R"(table note has no column "id")"},
        // The root's repair or a migration step fails on these: what the copy lacks may then be
        // only what the later steps would add, so what it has is told.
        {"directories of another program",
         R"(DROP TABLE "category"; CREATE TABLE "category" ("key" TEXT, "title" TEXT))",
         R"(column "key" of table category is not part of the program's schema)"},
        {"notes of another program, at version 0 so the migrations run into them",
         R"(DROP TABLE "note"; CREATE TABLE "note" ("key" INTEGER PRIMARY KEY, "text" TEXT); PRAGMA user_version = 0)",
         R"(column "key" of table note is not part of the program's schema)"},
        {"an extra column", R"(ALTER TABLE "note" ADD COLUMN "colour" TEXT)",
         R"(column "colour" of table note is not part of the program's schema)"},
        {"a column that may hold NULL",
         draft_as + R"(("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, )" + DRAFT_FOREIGN_KEY + ")",
         R"(column "content" of table draft is defined as "content" TEXT instead of "content" TEXT NOT NULL)"},
        {"an extra check",
         draft_as + R"(("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, CHECK (length("content") < 10), )" +
             DRAFT_FOREIGN_KEY + ")",
         R"(constraint CHECK (length("content") < 10) of table draft is not part of the program's schema)"},
        {"a long extra check, shown cut",
         draft_as + R"(("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, )" + long_check + ", " +
             DRAFT_FOREIGN_KEY + ")",
         "constraint " + long_check.substr(0, 120) + "... of table draft is not part of the program's schema"},
        {"no foreign key", draft_as + R"(("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL))",
         std::string("table draft lacks its constraint ") + DRAFT_FOREIGN_KEY},
        {"a table without rowid",
         draft_as + R"(("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, )" + DRAFT_FOREIGN_KEY +
             ") WITHOUT ROWID",
         R"(table "draft" is not made as in the program's schema)"},
        {"a missing index", R"(DROP INDEX "category_parent_id")", R"(index "category_parent_id" is missing)"},
        {"an index over another column", R"(DROP INDEX "note_parent_id"; CREATE INDEX "note_parent_id" ON "note" ("name"))",
         R"(index "note_parent_id" differs from the program's schema)"},
        {"an extra trigger", "CREATE TRIGGER zz AFTER UPDATE ON note " + hostile_body,
         R"(trigger "zz" is not part of the program's schema)"},
        {"a trigger of the program's name doing something else",
         "DROP TRIGGER note_stamp_modified; CREATE TRIGGER note_stamp_modified AFTER UPDATE OF name, content ON note " +
             hostile_body,
         R"(trigger "note_stamp_modified" differs from the program's schema)"},
        {"an extra view", R"(CREATE VIEW "v" AS SELECT * FROM "note")", R"(view "v" is not part of the program's schema)"},
        {"an extra table", R"(CREATE TABLE "log" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "text" TEXT))",
         R"(table "log" is not part of the program's schema)"},
        {"what AUTOINCREMENT leaves behind",
         R"(CREATE TABLE "log" ("id" INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO "log" DEFAULT VALUES; DROP TABLE "log")",
         R"(table "sqlite_sequence" is not part of the program's schema)"},
        {"a newer schema version", "PRAGMA user_version = 4", "schema version 4 is not known to this program"},
        {"a schema version no program wrote", "PRAGMA user_version = -1", "schema version -1 is not known to this program"},
        {"a root directory that cannot be repaired", ROOT_CLASH, "UNIQUE constraint failed: index 'category_parent_name_nocase'"},
        {"a root directory that cannot be repaired, before the migrations that add columns",
         cut_short + "; " + ROOT_CLASH, "UNIQUE constraint failed: index 'category_parent_name_nocase'"},
    };

    fs::create_directories(backups());
    // Read after the last change to the live data, so every case is measured against the same
    // bytes.
    const std::string live_bytes = pw_test::read_file(db_path());
    const auto backups_before = files_in(backups());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = elsewhere / "case.dat";
        fs::remove(file);  // mingw's copy_file does not overwrite
        fs::copy_file(pristine, file);
        {
            auto db = raw_open(file);
            db.exec(c.sql);
            // The changed file is still a sound database, so the refusal must come from the
            // comparison of schemas and not from the check for damage.
            ASSERT_EQ(db.execAndGet("PRAGMA quick_check").getString(), "ok");
        }
        try {
            restore_backup(file);
            ADD_FAILURE() << "restored";
        } catch (const RestoreIncompleteError& e) {
            ADD_FAILURE() << "reported the data as replaced: " << e.what();
        } catch (const DatabaseError& e) {
            // The whole message is compared here, so the wording and the choice of the first
            // difference are both fixed by the test.
            EXPECT_EQ(e.what(), "The backup file does not hold this program's notes: " + c.difference);
        }
        EXPECT_TRUE(heard.empty()) << "no event";
        EXPECT_EQ(files_in(backups()), backups_before) << "no \"before-restore\" backup";
        EXPECT_TRUE(pw_test::read_file(db_path()) == live_bytes) << "the live file changed";
    }
    // The refused files left the data alone, including the name changed after the backup.
    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Changed since", "Live 2", "Live 3"}));

    // The file all of them were made from restores.
    restore_backup(pristine);
    // "Live 1" is back under its old name. This also shows that a refusal is not just the answer
    // to every file.
    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Live 1", "Live 2", "Live 3"}));
}

TEST_F(RestoreTest, BackupsOfEveryEarlierSchemaVersionAndOfTheCurrentOneRestore) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    // Builds through the program the same notes that SOME_NOTES writes as SQL, "Plan" in Work and
    // "Ideas" in the root, so most cases can share one expected list.
    create_note("Plan", "first", create_category("Work", ROOT_CATEGORY_ID).id);
    create_note("Ideas", "second", ROOT_CATEGORY_ID);
    const auto current = create_backup("cleanup");
    ASSERT_TRUE(current);
    const fs::path current_file = elsewhere / "current.dat";
    // Moved away from the backup folder, where the many safety backups below could push it out.
    fs::rename(*current, current_file);
    const std::vector<std::string> expected{"Plan", "Ideas"};

    const auto version_1 = std::string(CATEGORY_TABLE) + ";" + NOTE_TABLE_V1 + ";" + REST_OF_V0 + CATEGORY_NAME_INDEX + ";" +
                           NOTE_NAME_INDEX + ";" + SOME_NOTES + "; PRAGMA user_version = 1";
    // In the clash case " ideas" and "Ideas" both become (1, 'ideas'), so the unique index could
    // not exist; its absence must be accepted and both notes kept. ANALYZE leaves SQLite's own
    // statistics table in the file, which must not count as foreign, unlike "sqlite_sequence" in
    // the test above.
    const struct {
        const char* what;
        bool from_current;  // the SQL runs on a copy of the current backup, else on an empty file
        std::string sql;
        std::vector<std::string> notes;
    } cases[] = {
        {"version 1", false, version_1, expected},
        {"version 1 with clashing note names, so without their unique index", false,
         std::string(CATEGORY_TABLE) + ";" + NOTE_TABLE_V1 + ";" + REST_OF_V0 + CATEGORY_NAME_INDEX + ";" + SOME_NOTES +
             R"(; INSERT INTO "note" ("id", "content", "name", "parent_id") VALUES (3, '', ' ideas', 1); PRAGMA user_version = 1)",
         {"Plan", "Ideas", " ideas"}},
        {"version 2", false, std::string(CATEGORY_TABLE) + ";" + NOTE_TABLE_V2 + ";" + REST_OF_V0 + CATEGORY_NAME_INDEX + ";" +
                          NOTE_NAME_INDEX + ";" + STAMP_TRIGGERS + SOME_NOTES + "; PRAGMA user_version = 2",
         expected},
        {"version 2, migrated by that program from version 1", false,
         version_1 + R"(; ALTER TABLE "note" ADD COLUMN "created_at" DATETIME; ALTER TABLE "note" ADD COLUMN "modified_at" DATETIME;)" +
             STAMP_TRIGGERS + "PRAGMA user_version = 2",
         expected},
        {"the current version", true, "", expected},
        {"the current version, analysed by SQLite", true, "ANALYZE", expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = elsewhere / "case.dat";
        // Without a copy to follow, the SQL needs a new file; remains of the last case would make
        // its CREATE TABLE fail.
        fs::remove(file);
        if (c.from_current) fs::copy_file(current_file, file);
        // The connection is a temporary, closed at the end of this statement and so before the
        // restore.
        if (!c.sql.empty()) raw_open(file).exec(c.sql);
        // Must be gone after the restore. Every round starts from what the last one restored, so
        // without this note a restore that did nothing could pass between cases with equal lists.
        create_note("Live only", "", ROOT_CATEGORY_ID);

        restore_backup(file);

        EXPECT_EQ(live_notes(), c.notes);
        EXPECT_EQ(user_version_of(db_path()), LATEST_SCHEMA_VERSION);
        // The migrated schema works: a new note is stamped and may be a checklist.
        const Note added = create_note("Added", "", ROOT_CATEGORY_ID);
        // "kind" is named here so that the query fails if the last migration did not add the
        // column; the creation time shows that the triggers work.
        EXPECT_TRUE(database().fetch_one(R"(SELECT 1 FROM "note" WHERE "id" = ? AND "created_at" IS NOT NULL AND "kind" IS NULL)",
                                         {added.id}));
    }
}

#ifndef _WIN32  // "?" cannot stand in a Windows file name.
// In a URI, "#" starts the fragment, "?" starts the query and "%41" stands for "A", while in a
// POSIX file name they are ordinary characters.
TEST_F(RestoreTest, FolderNameWithUriCharactersRestoresThatVeryFile) {
    // Read as a file URI, this path would end at the "#" and open the decoy "we".
    const fs::path odd_folder = dir / "we#ird?mode=rw&x=%41";
    fs::create_directories(odd_folder);
    create_note("Right", "", ROOT_CATEGORY_ID);
    const auto right = create_backup("cleanup");
    ASSERT_TRUE(right);
    fs::rename(*right, odd_folder / "db.dat");
    // The decoy is a full copy and just as valid, so opening it by mistake would raise no error;
    // only its note's name gives it away.
    fs::copy_file(odd_folder / "db.dat", dir / "we");
    {
        auto decoy = raw_open(dir / "we");
        decoy.exec(R"(UPDATE "note" SET "name" = 'Decoy')");
    }
    // Three names for three files: "Right" in the backup, "Decoy" beside it and "Live" in the
    // current database tell which one was read.
    update_note_name(1, "Live");

    restore_backup(odd_folder / "db.dat");

    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Right"}));
    // The decoy was not written to either.
    EXPECT_EQ(notes_in_file(dir / "we"), (std::vector<std::string>{"Decoy"}));
}
#endif

// Two failures in turn, before and after the "before_restore" event is through. Both must leave
// the live notes as they are, and a restore after them must succeed.
TEST_F(RestoreTest, FailingSafetyBackupOrCopyLeavesTheLiveDataAsItWas) {
    const Note big = create_note("Big", std::string(3 * 1024 * 1024, 'x'), ROOT_CATEGORY_ID);
    const auto saved = create_backup("cleanup");
    ASSERT_TRUE(saved);
    const fs::path backup = dir / "saved.dat";
    fs::rename(*saved, backup);
    // The live data now holds "Current" alone and the backup "Big" alone, so the name shows which
    // state survived.
    delete_note(big.id);
    create_note("Current", "", ROOT_CATEGORY_ID);
    fs::remove_all(backups());

    // The safety backup cannot be written: a file stands where its folder would be.
    pw_test::write_file(backups(), "in the way");
    // The type is left open here; what counts is that the error reaches the caller and the restore
    // goes no further.
    EXPECT_ANY_THROW(restore_backup(backup));
    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Current"}));
    EXPECT_TRUE(heard.empty()) << "the backup listener comes first and stops the rest";
    // The obstacle has to go, or the next restore would also stop at its safety backup.
    fs::remove(backups());

    // The copy over the live data fails, after the safety backup.
    bool armed = false;
    // This handler is reached only once the safety backup is done. The copy hook also runs for
    // backups, so it lets every copy pass until `armed` is set and then fails the one over the
    // live data.
    ScopedHandler arm(events::BEFORE_RESTORE, [&](const EventArgs&) { armed = true; });
    int failed_copies = 0;
    detail::set_backup_copy_hook([&] {
        if (!armed) return;
        ++failed_copies;
        throw std::runtime_error("disk full");
    });
    // The copy's own error must arrive unchanged. RestoreIncompleteError would be wrong, since the
    // live data is still the old one.
    try {
        restore_backup(backup);
        ADD_FAILURE() << "the failed copy was not reported";
    } catch (const RestoreIncompleteError& e) {
        ADD_FAILURE() << "reported the data as replaced: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    // Exactly one: the copy was tried and was not repeated after the failure.
    EXPECT_EQ(failed_copies, 1);
    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Current"}));
    // "restored" is missing because the copy never finished.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_restore"}));
    const auto files = files_in(backups());
    ASSERT_EQ(files.size(), 1u);
    // The safety backup made for the failed restore stays, and it is complete.
    EXPECT_EQ(notes_in_file(backups() / files[0]), (std::vector<std::string>{"Current"}));

    // Nothing is left locked or half-open: the same restore goes through afterwards.
    detail::set_backup_copy_hook(nullptr);
    restore_backup(backup);
    EXPECT_EQ(live_notes(), (std::vector<std::string>{"Big"}));
}

// The first 100 bytes of a database file: the page size at 16 (big-endian) and the file format
// versions at 18 and 19, 1 for a rollback journal and 2 for WAL.
struct FileHeader {
    int page_size = 0;
    int write_version = 0;
    int read_version = 0;
};

// Reads the raw bytes without SQLite, since opening a database could change what is to be
// measured. A file too short to have these fields makes at() throw.
FileHeader header_of(const fs::path& file) {
    const std::string bytes = pw_test::read_file(file).substr(0, 100);
    // A plain char may be negative from 128 on, which would spoil the shifts below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    // High byte first: 0x10 0x00 gives 4096, and 0x04 0x00 gives 1024.
    const int size = byte(16) << 8 | byte(17);
    // 65536 does not fit into two bytes, so the format stores it as 1.
    return {size == 1 ? 65536 : size, byte(18), byte(19)};
}

// WAL mode is recorded in the file, so a new connection reports "wal" for such a file. For a file
// with a rollback journal it reports SQLite's default, "delete".
std::string journal_mode_of(const fs::path& file) {
    auto db = raw_open(file);
    return db.execAndGet("PRAGMA journal_mode").getString();
}

// A backup can carry another journal mode or page size in its header. The restore has to bring
// over the contents but keep the live file's own format.
TEST_F(RestoreTest, AWalBackupAndThenASmallPageBackupLeaveTheLiveFileAsTheProgramMadeIt) {
    const Note note = create_note("In WAL mode", "", ROOT_CATEGORY_ID);
    const auto wal = create_backup("cleanup");
    update_note_name(note.id, "In small pages");
    const auto small_pages = create_backup("cleanup");
    update_note_name(note.id, "Live");
    ASSERT_TRUE(wal && small_pages);
    // As other programs, or older versions of SQLite, left them.
    EXPECT_EQ(raw_open(*wal).execAndGet("PRAGMA journal_mode = WAL").getString(), "wal");
    {
        auto db = raw_open(*small_pages);
        db.exec("PRAGMA page_size = 1024");
        db.exec("VACUUM");
    }
    // Confirms that both files really have the foreign format before they are used.
    ASSERT_EQ(header_of(*wal).read_version, 2);
    ASSERT_EQ(header_of(*small_pages).page_size, 1024);
    // The format before the first restore, which both restored states are measured against.
    const FileHeader made = header_of(db_path());
    ASSERT_EQ(made.read_version, 1);

    // One after the other on the same live file, so the second restore also starts from whatever
    // the first one left.
    for (const auto& [backup, name] : {std::pair{*wal, "In WAL mode"}, std::pair{*small_pages, "In small pages"}}) {
        SCOPED_TRACE(name);
        restore_backup(backup);
        EXPECT_EQ(live_notes(), std::vector<std::string>{name});
        const FileHeader live = header_of(db_path());
        EXPECT_EQ(live.page_size, made.page_size);
        // A 2 in either field would mean the backup's WAL mode came over with the pages.
        EXPECT_EQ(live.write_version, 1);
        EXPECT_EQ(live.read_version, 1);
        EXPECT_EQ(journal_mode_of(db_path()), "delete");
        EXPECT_FALSE(fs::exists(dir / "db.dat-wal"));
    }
    // Both restores are in one list, each with its full pair of events.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"before_restore", "restored", "before_restore", "restored"}));
    EXPECT_EQ(integrity_check(), "ok");
}

// An error from a "restored" listener comes too late to undo anything, so the caller has to learn
// that the data is already the backup's.
TEST_F(RestoreTest, FailureAfterTheDataWasReplacedHasItsOwnErrorType) {
    create_note("From backup", "", ROOT_CATEGORY_ID);
    const auto backup = create_backup("cleanup");
    ASSERT_TRUE(backup);
    update_note_name(1, "Live");
    save_draft(1, "unsaved");

    // Registered after the fixture's handlers and removed when the test ends.
    ScopedHandler failing(events::RESTORED, [](const EventArgs&) { throw std::runtime_error("window gone"); });
    try {
        restore_backup(*backup);
        FAIL() << "the listener's error did not reach the caller";
    } catch (const RestoreIncompleteError& e) {
        // The wrapper repeats the message of the original error, and cause() holds that error
        // itself with its type intact.
        EXPECT_STREQ(e.what(), "window gone");
        EXPECT_THROW(std::rethrow_exception(e.cause()), std::runtime_error);
    }
    // The new data stays in place although the listener failed, and the draft of the replaced data
    // is gone as well.
    EXPECT_EQ(live_notes(), (std::vector<std::string>{"From backup"}));
    EXPECT_FALSE(get_draft());
}

}  // namespace
