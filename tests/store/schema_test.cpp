/*
 * Checks what opening a store file does to it: making missing tables and the root row, saving a
 * copy before a migration, and stepping the schema up to version 3. Tests that need an older or
 * damaged file build it through a raw connection and let that connection close before init_db
 * opens the same path. After init_db, the shared connection from database() serves the record
 * readers, while schema_of, user_version_of and files_in look at the results by path. The last two
 * tests cover the note triggers and the integrity report.
 */
#include "store/backup.h"
#include "store/database.h"
#include "store/record_rows.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <regex>

using namespace pagewell::store;
using pw_store_test::column_names;
using pw_store_test::files_in;
using pw_store_test::raw_open;
using pw_store_test::schema_of;
using pw_store_test::SchemaObject;
using pw_store_test::StoreTest;
using pw_store_test::user_version_of;

namespace fs = std::filesystem;

namespace {

// SQLite keeps the text of a CREATE statement much as it was written, so quotes, spaces and line
// breaks in these constants matter when the schema is compared.
const SchemaObject CATEGORY_TABLE{
    "table", "category",
    R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))"};
// The two time columns and kind stand last, which is also where a migration puts them in an older
// table, so new and migrated files agree on column order.
const SchemaObject NOTE_TABLE{
    "table", "note",
    R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, "created_at" DATETIME, "modified_at" DATETIME, "kind" VARCHAR(255), FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))"};
const SchemaObject NOTE_PARENT_INDEX{"index", "note_parent_id", R"(CREATE INDEX "note_parent_id" ON "note" ("parent_id"))"};
const SchemaObject DRAFT_TABLE{
    "table", "draft",
    R"(CREATE TABLE "draft" ("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, FOREIGN KEY ("note_id") REFERENCES "note" ("id") ON DELETE CASCADE))"};
const SchemaObject CATEGORY_PARENT_INDEX{"index", "category_parent_id",
                                         R"(CREATE INDEX "category_parent_id" ON "category" ("parent_id"))"};
// A unique index treats NULLs as different from each other, so COALESCE maps a missing parent to
// 0; without it two top-level directories could share a name. The key ignores outer blanks and
// ASCII case: 'A' and ' a' both become 'a'.
const SchemaObject CATEGORY_NAME_INDEX{
    "index", "category_parent_name_nocase",
    R"(CREATE UNIQUE INDEX "category_parent_name_nocase" ON "category" (COALESCE("parent_id", 0), lower(trim("name"))))"};
// No COALESCE is needed here because a note's parent_id is NOT NULL.
const SchemaObject NOTE_NAME_INDEX{
    "index", "note_parent_name_nocase",
    R"(CREATE UNIQUE INDEX "note_parent_name_nocase" ON "note" ("parent_id", lower(trim("name"))))"};
// The WHEN clause leaves a supplied creation time alone, as an import needs. The inner UPDATE sets
// neither name nor content, so it does not set off note_stamp_modified.
const SchemaObject STAMP_CREATED_TRIGGER{"trigger", "note_stamp_created",
                                         "CREATE TRIGGER note_stamp_created AFTER INSERT ON note\n"
                                         "        WHEN NEW.created_at IS NULL\n"
                                         "        BEGIN\n"
                                         "            UPDATE note SET created_at = datetime('now'), modified_at = "
                                         "datetime('now') WHERE id = NEW.id;\n"
                                         "        END"};
// IS NOT compares NULL like a value, so content going from NULL to text counts as a change, where
// <> would yield NULL and skip the stamp. The inner UPDATE writes modified_at, which is outside
// the OF list, so the trigger does not fire itself again.
const SchemaObject STAMP_MODIFIED_TRIGGER{"trigger", "note_stamp_modified",
                                          "CREATE TRIGGER note_stamp_modified AFTER UPDATE OF name, content ON note\n"
                                          "        WHEN NEW.name IS NOT OLD.name OR NEW.content IS NOT OLD.content\n"
                                          "        BEGIN\n"
                                          "            UPDATE note SET modified_at = datetime('now') WHERE id = NEW.id;\n"
                                          "        END"};

// The tables as an earlier program made them: no time or kind columns, no indexes.
void make_early_tables(SQLite::Database& db) {
    db.exec(R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))");
    db.exec(R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))");
    db.exec(R"(CREATE TABLE "draft" ("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, FOREIGN KEY ("note_id") REFERENCES "note" ("id") ON DELETE CASCADE))");
}

bool has_object(const std::vector<SchemaObject>& schema, const std::string& name) {
    return std::any_of(schema.begin(), schema.end(), [&](const SchemaObject& o) { return o.name == name; });
}

using SchemaTest = StoreTest;

TEST_F(SchemaTest, NewFileHoldsTheNineObjectsTheRootAndTheCurrentVersion) {
    // Neither folder is created by the test, so init_db has to make both before it can open the
    // file.
    const fs::path path = dir / "new" / "folder" / "db.dat";
    init_db(path);
    EXPECT_EQ(get_database_path(), path);

    // The vectors are compared in order as well as content, so a change in the order of the
    // objects fails here too.
    EXPECT_EQ(schema_of(path), (std::vector<SchemaObject>{CATEGORY_TABLE, NOTE_TABLE, NOTE_PARENT_INDEX, DRAFT_TABLE,
                                                          CATEGORY_PARENT_INDEX, CATEGORY_NAME_INDEX, NOTE_NAME_INDEX,
                                                          STAMP_CREATED_TRIGGER, STAMP_MODIFIED_TRIGGER}));
    EXPECT_EQ(user_version_of(path), 3);
    const auto rows = database().fetch_all(R"(SELECT "id", "name", "parent_id" FROM "category")");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].as_int(), 1);
    EXPECT_EQ(rows[0][1].as_text(), "root");
    EXPECT_TRUE(rows[0][2].is_null());
    EXPECT_FALSE(fs::exists(path.parent_path() / "backups"));

    // Opening it again, with or without the path, changes nothing and takes no backup.
    database().close();
    init_db(path);
    init_db();
    EXPECT_EQ(schema_of(path).size(), 9u);
    EXPECT_FALSE(fs::exists(path.parent_path() / "backups"));
}

// Follows one old file through repair, backup and migration, in that order; the checks on the
// backup and on the live file tell which stage made which change.
TEST_F(SchemaTest, VersionZeroFileIsBackedUpOnceAfterItsRepairAndMigrated) {
    {
        auto db = raw_open(db_path());
        make_early_tables(db);
        // The root starts with the wrong name and a parent that does not exist. The notes 'Ideas'
        // and 'ideas ' share parent 2 and both reduce to the key 'ideas', so a unique index over
        // them cannot be built.
        db.exec("INSERT INTO category (id, name, parent_id) VALUES (1, 'Root', 4), (2, 'Work', 1)");
        db.exec("INSERT INTO note (id, content, name, parent_id) VALUES (1, 'a', 'Ideas', 2), (2, 'b', 'ideas ', 2)");
    }

    init_db(db_path());

    const auto backups = files_in(dir / "backups");
    ASSERT_EQ(backups.size(), 1u);
    // The name carries a date, a time and a six-digit part, then the version being migrated to,
    // not the version 0 that the copy holds.
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(db-\d{8}-\d{6}-\d{6}-migration-v3\.dat)"))) << backups[0];

    // The backup holds the file as it was before the migration, but with its tables made and its
    // root repaired.
    const fs::path backup = dir / "backups" / backups[0];
    EXPECT_EQ(user_version_of(backup), 0);
    {
        auto b = raw_open(backup);
        EXPECT_EQ(column_names(b, "note"), (std::vector<std::string>{"id", "content", "name", "parent_id"}));
        // Joining text with NULL gives NULL in SQL, so ifnull turns the missing parent into
        // visible text for the comparison.
        EXPECT_EQ(b.execAndGet("SELECT name || '|' || ifnull(parent_id, 'NULL') FROM category WHERE id = 1").getString(),
                  "root|NULL");
        // The index on note parents is made together with the tables, so the copy already has it;
        // the triggers come from a migration step and must be absent.
        EXPECT_TRUE(has_object(schema_of(backup), "note_parent_id"));
        EXPECT_FALSE(has_object(schema_of(backup), "note_stamp_created"));
    }

    // The live file is at the current version with the columns, triggers and directory indexes;
    // the clashing note names kept the note name index away, and the data is untouched.
    EXPECT_EQ(user_version_of(db_path()), 3);
    auto live = raw_open(db_path());
    EXPECT_EQ(column_names(live, "note"),
              (std::vector<std::string>{"id", "content", "name", "parent_id", "created_at", "modified_at", "kind"}));
    const auto schema = schema_of(db_path());
    for (const char* name : {"note_parent_id", "category_parent_id", "category_parent_name_nocase", "note_stamp_created",
                             "note_stamp_modified"})
        EXPECT_TRUE(has_object(schema, name)) << name;
    EXPECT_FALSE(has_object(schema, "note_parent_name_nocase"));
    // Added columns are NULL in existing rows, and the insert trigger fires for new rows alone, so
    // both old notes stay without times.
    EXPECT_EQ(live.execAndGet("SELECT count(*) FROM note WHERE created_at IS NULL AND modified_at IS NULL AND kind IS NULL")
                  .getInt(),
              2);
    EXPECT_EQ(get_category_by_id(2).parent_id, 1);

    // The next opening neither migrates nor backs up again.
    database().close();
    // The version is now 3, so the note name index skipped earlier is not tried again on this
    // opening.
    init_db(db_path());
    EXPECT_EQ(files_in(dir / "backups").size(), 1u);
    EXPECT_FALSE(has_object(schema_of(db_path()), "note_parent_name_nocase"));
}

// Compares whole files byte by byte, so even a rewrite that left the schema and rows equal could
// show up.
TEST_F(SchemaTest, FilesAtTheCurrentOrANewerVersionAreLeftUntouched) {
    for (int version : {3, 5}) {
        SCOPED_TRACE(version);
        const fs::path path = dir / ("v" + std::to_string(version) + ".dat");
        {
            // No triggers and no kind column: a migration would add them.
            auto db = raw_open(path);
            make_early_tables(db);
            // Opening makes this index and the root row when they are absent, whatever the
            // version. Both are put in beforehand so that init_db has nothing to write.
            db.exec(R"(CREATE INDEX "note_parent_id" ON "note" ("parent_id"))");
            db.exec("INSERT INTO category (id, name, parent_id) VALUES (1, 'root', NULL)");
            db.exec("PRAGMA user_version = " + std::to_string(version));
        }
        // The raw connection has closed by now, so these are the finished bytes.
        const std::string before = pw_test::read_file(path);

        init_db(path);
        // Closed before the second read, so that the comparison sees the file after the connection
        // has let go of it.
        database().close();

        EXPECT_EQ(pw_test::read_file(path), before);
        EXPECT_FALSE(fs::exists(dir / "backups"));
    }
}

// Steps are chosen by the stored version and not by looking at the schema. A file marked 1 that
// lacks the directory indexes still does not get them, since step 1 counts as done; it runs steps
// 2 and 3. A file marked 2 runs step 3 alone.
TEST_F(SchemaTest, EarlierVersionsRunOnlyTheStepsTheyLack) {
    struct Case {
        int version;
        bool gets_directory_index;  // step 1
        bool gets_triggers;         // step 2
    } cases[] = {{1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case has its own folder, because backups are placed beside the file and the count
        // below expects exactly one.
        const fs::path path = dir / ("v" + std::to_string(c.version)) / "db.dat";
        fs::create_directories(path.parent_path());
        {
            auto db = raw_open(path);
            make_early_tables(db);
            db.exec("PRAGMA user_version = " + std::to_string(c.version));
        }
        init_db(path);
        const auto schema = schema_of(path);
        EXPECT_EQ(has_object(schema, "category_parent_id"), c.gets_directory_index);
        EXPECT_EQ(has_object(schema, "note_stamp_created"), c.gets_triggers);
        auto db = raw_open(path);
        // Both cases pass through the last step, which adds kind at the end of the table.
        EXPECT_EQ(column_names(db, "note").back(), "kind");
        EXPECT_EQ(user_version_of(path), 3);
        EXPECT_EQ(files_in(path.parent_path() / "backups").size(), 1u);
    }
}

// The version is set to 3, so no migration runs and the repair of the root is shown to be
// independent of it.
TEST_F(SchemaTest, RootRowIsCreatedOrRepairedAndNothingElseIsTouched) {
    struct Case {
        const char* what;
        const char* rows;
    } cases[] = {
        {"renamed and moved", "INSERT INTO category (id, name, parent_id) VALUES (1, 'Notes', 4), (4, 'Sub', 1)"},
        {"blank in front", "INSERT INTO category (id, name, parent_id) VALUES (1, ' root', NULL), (4, 'Sub', 1)"},
        {"missing", "INSERT INTO category (id, name, parent_id) VALUES (4, 'Sub', 1)"},
    };
    // The first case also holds a loop, with 1 under 4 and 4 under 1; clearing the root's parent
    // breaks it. The second shows that the root's name must match exactly, blanks included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / (std::string(c.what) + ".dat");
        {
            auto db = raw_open(path);
            make_early_tables(db);
            db.exec(c.rows);
            db.exec("INSERT INTO note (name, parent_id) VALUES ('n', 4)");
            db.exec("PRAGMA user_version = 3");
        }
        init_db(path);
        const Category root = get_category_by_id(1);
        EXPECT_EQ(root.name, "root");
        EXPECT_FALSE(root.parent_id.has_value());
        const Category sub = get_category_by_id(4);
        EXPECT_EQ(sub.name, "Sub");
        // The child already pointed at id 1, so the root must come back under that same id for the
        // link to hold.
        EXPECT_EQ(sub.parent_id, 1);
        EXPECT_EQ(select_notes(R"(SELECT * FROM "note")").size(), 1u);
    }
}

TEST_F(SchemaTest, TriggersStampTheTimesOfNewAndChangedNotes) {
    init_db(db_path());
    Database& db = database();
    // Asks SQLite for the time, so the bounds come from the same clock and format as the stamps.
    // The text runs from year down to second, so comparing strings compares times.
    const auto now = [&] { return db.fetch_one("SELECT datetime('now')")->operator[](0).as_text(); };
    const std::string before = now();
    const auto id = db.insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES (?, ?, 1))", {"text", "n"});
    const std::string after = now();
    const auto stored = db.fetch_one(R"(SELECT "created_at", "modified_at" FROM "note" WHERE "id" = ?)", {id});
    // Stamps have a resolution of one second, so the three values may well be equal; hence LE and
    // not LT.
    EXPECT_LE(before, (*stored)[0].as_text());
    EXPECT_LE((*stored)[0].as_text(), after);
    // Within one statement SQLite gives the same value for each 'now', so the two columns match
    // exactly.
    EXPECT_EQ((*stored)[1], (*stored)[0]);
    const Note stamped = get_note_by_id(id);
    ASSERT_TRUE(stamped.created_at.has_value());
    // The field can hold more than one kind of value; this checks that the stamped text was read
    // as a real date and time.
    EXPECT_TRUE(std::holds_alternative<pagewell::text::DateTime>(*stamped.created_at));

    // A given creation time is kept; modified_at moves only when the name or text really changes.
    const auto imported = db.insert(
        R"(INSERT INTO "note" ("content", "name", "parent_id", "created_at", "modified_at") VALUES (?, ?, 1, ?, ?))",
        {"x", "imported", "2001-02-03 04:05:06", "2001-02-03 04:05:06"});
    const auto modified = [&] { return get_note_by_id(imported).modified_at; };
    const auto old = modified();
    // Both columns are named in the UPDATE, which sets the trigger off, but the values are the
    // same and its WHEN clause rejects the row.
    db.execute(R"(UPDATE "note" SET "content" = ?, "name" = ? WHERE "id" = ?)", {"x", "imported", imported});
    EXPECT_EQ(modified(), old);
    // parent_id is outside the trigger's column list, so writing it does not count as a change to
    // the note.
    db.execute(R"(UPDATE "note" SET "parent_id" = ? WHERE "id" = ?)", {1, imported});
    EXPECT_EQ(modified(), old);
    db.execute(R"(UPDATE "note" SET "content" = ? WHERE "id" = ?)", {"y", imported});
    // The old time lies in 2001, so the new stamp differs at once and the test need not wait for
    // the next second.
    EXPECT_NE(modified(), old);
    EXPECT_EQ(get_note_by_id(imported).created_at, old);
}

TEST_F(SchemaTest, IntegrityReportFindsOrphansAndNameClashes) {
    {
        auto db = raw_open(db_path());  // foreign keys off: an earlier program let orphans in
        make_early_tables(db);
        // ' a' and 'A' clash under parent 1, and 'top' and 'TOP' clash once a NULL parent is
        // counted as 0. Directory 5 points at the absent 9.
        db.exec("INSERT INTO category (id, name, parent_id) VALUES (1, 'root', NULL), (2, 'A', 1), (3, ' a', 1),"
                " (5, 'Lost', 9), (6, 'top', NULL), (7, 'TOP', 0)");
        // Notes 1 and 2 clash under parent 2; note 3 has the same name but another parent, so it
        // belongs to no group. Note 4 points at the absent directory 8.
        db.exec("INSERT INTO note (id, name, parent_id) VALUES (1, 'x', 2), (2, 'X', 2), (3, 'x', 3), (4, 'far', 8)");
        // At version 3 no migration runs, so the clashing rows meet no unique index and reach the
        // report as they are.
        db.exec("PRAGMA user_version = 3");
    }
    init_db(db_path());
    const IntegrityReport report = check_integrity();

    // A parent id of 0 names no directory either.
    ASSERT_EQ(report.orphan_categories.size(), 2u);
    EXPECT_EQ(report.orphan_categories[0].id, 5);
    EXPECT_EQ(report.orphan_categories[0].parent_id, 9);
    EXPECT_EQ(report.orphan_categories[1].id, 7);
    ASSERT_EQ(report.orphan_notes.size(), 1u);
    EXPECT_EQ(report.orphan_notes[0].id, 4);
    EXPECT_EQ(report.orphan_notes[0].parent_id, 8);

    // Directories without a parent and those under 0 form one group.
    ASSERT_EQ(report.duplicate_categories.size(), 2u);
    // The group for NULL and 0 comes before the one for parent 1, so the order of the report is
    // checked too.
    EXPECT_EQ(report.duplicate_categories[0].name_key, "top");
    EXPECT_EQ(report.duplicate_categories[0].count, 2);
    EXPECT_EQ(report.duplicate_categories[1].parent_id, 1);
    EXPECT_EQ(report.duplicate_categories[1].name_key, "a");
    ASSERT_EQ(report.duplicate_notes.size(), 1u);
    EXPECT_EQ(report.duplicate_notes[0].parent_id, 2);
    EXPECT_EQ(report.duplicate_notes[0].name_key, "x");
    EXPECT_EQ(report.duplicate_notes[0].count, 2);
}

}  // namespace
