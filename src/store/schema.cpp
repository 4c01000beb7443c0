#include "store/schema.h"

#include "store/backup.h"
#include "store/backup_listeners.h"
#include "store/database.h"
#include "store/record_rows.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace pagewell::store {

namespace {

// The file format is these exact statements: SQLite keeps their text in sqlite_master, and
// files written by earlier programs were made with the same ones.
constexpr const char* CREATE_CATEGORY_TABLE =
    R"sql(CREATE TABLE IF NOT EXISTS "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))sql";
// IF NOT EXISTS leaves an older note table as it is, without the columns added since; migrate_v2
// and migrate_v3 add those. A new file gets all of them here, and the same steps then find nothing
// to add.
constexpr const char* CREATE_NOTE_TABLE =
    R"sql(CREATE TABLE IF NOT EXISTS "note" ("id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL, "created_at" DATETIME, "modified_at" DATETIME, "kind" VARCHAR(255), FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))sql";
constexpr const char* CREATE_NOTE_PARENT_INDEX =
    R"sql(CREATE INDEX IF NOT EXISTS "note_parent_id" ON "note" ("parent_id"))sql";
constexpr const char* CREATE_DRAFT_TABLE =
    R"sql(CREATE TABLE IF NOT EXISTS "draft" ("note_id" INTEGER NOT NULL PRIMARY KEY, "content" TEXT NOT NULL, FOREIGN KEY ("note_id") REFERENCES "note" ("id") ON DELETE CASCADE))sql";

constexpr const char* CREATE_CATEGORY_PARENT_INDEX =
    R"sql(CREATE INDEX IF NOT EXISTS "category_parent_id" ON "category" ("parent_id"))sql";
// A unique index treats NULLs as different from each other, so COALESCE maps a missing parent to 0
// to make parentless names clash too. The key ignores outer spaces and letter case: " Work" and
// "work" under one parent both become "work". SQLite's built-in lower() folds ASCII letters only.
constexpr const char* CREATE_CATEGORY_NAME_INDEX =
    R"sql(CREATE UNIQUE INDEX IF NOT EXISTS "category_parent_name_nocase" ON "category" (COALESCE("parent_id", 0), lower(trim("name"))))sql";
constexpr const char* CREATE_NOTE_NAME_INDEX =
    R"sql(CREATE UNIQUE INDEX IF NOT EXISTS "note_parent_name_nocase" ON "note" ("parent_id", lower(trim("name"))))sql";

// A row inserted with its own created_at keeps its times. The inner UPDATE sets neither name nor
// content, so it does not fire note_stamp_modified. datetime('now') is UTC in whole seconds.
constexpr const char* CREATE_STAMP_CREATED_TRIGGER = R"sql(
        CREATE TRIGGER IF NOT EXISTS note_stamp_created AFTER INSERT ON note
        WHEN NEW.created_at IS NULL
        BEGIN
            UPDATE note SET created_at = datetime('now'), modified_at = datetime('now') WHERE id = NEW.id;
        END
        )sql";
// IS NOT also compares NULLs: content going from NULL to "a" counts as a change, where <> would
// yield NULL and skip the stamp. Moving a note to another directory changes only parent_id and
// leaves modified_at alone.
constexpr const char* CREATE_STAMP_MODIFIED_TRIGGER = R"sql(
        CREATE TRIGGER IF NOT EXISTS note_stamp_modified AFTER UPDATE OF name, content ON note
        WHEN NEW.name IS NOT OLD.name OR NEW.content IS NOT OLD.content
        BEGIN
            UPDATE note SET modified_at = datetime('now') WHERE id = NEW.id;
        END
        )sql";

// The category table declares no foreign key on parent_id, so SQLite itself does not stop a
// directory from outliving its parent. The NOT NULL test keeps the root out of the result.
constexpr const char* ORPHAN_CATEGORIES_QUERY = R"sql(
            SELECT c.id, c.name, c.parent_id
            FROM category AS c
            LEFT JOIN category AS p ON c.parent_id = p.id
            WHERE c.parent_id IS NOT NULL AND p.id IS NULL
            ORDER BY c.id
            )sql";
constexpr const char* ORPHAN_NOTES_QUERY = R"sql(
            SELECT n.id, n.name, n.parent_id
            FROM note AS n
            LEFT JOIN category AS c ON n.parent_id = c.id
            WHERE c.id IS NULL
            ORDER BY n.id
            )sql";
// Groups by the same expressions as the unique name index. The two must stay alike, because
// migrate_v1 takes an empty result as proof that the index can be built.
constexpr const char* DUPLICATE_CATEGORIES_QUERY = R"sql(
            SELECT parent_id, lower(trim(name)) AS name_key, count(*) AS count
            FROM category
            GROUP BY COALESCE(parent_id, 0), lower(trim(name))
            HAVING count(*) > 1
            ORDER BY parent_id, name_key
            )sql";
constexpr const char* DUPLICATE_NOTES_QUERY = R"sql(
            SELECT parent_id, lower(trim(name)) AS name_key, count(*) AS count
            FROM note
            GROUP BY parent_id, lower(trim(name))
            HAVING count(*) > 1
            ORDER BY parent_id, name_key
            )sql";

// The query must name its columns parent_id, name_key and count. Notes "Work" and "work " in
// directory 5 give one entry: 5, "work", 2.
std::vector<NameDuplicate> duplicates(Database& db, const char* query) {
    std::vector<NameDuplicate> found;
    for (const Row& row : db.fetch_all(query))
        found.push_back({row.at("parent_id").as_optional_int(), row.at("name_key").as_text(), row.at("count").as_int()});
    return found;
}

// SQLite's ADD COLUMN has no IF NOT EXISTS form and fails on a column that is already there, hence
// this test before it.
bool lacks_column(Database& db, std::string_view table, std::string_view column) {
    const auto columns = db.get_columns(table);
    return std::none_of(columns.begin(), columns.end(), [&](const ColumnInfo& c) { return c.name == column; });
}

// The unique name indexes are left to migrate_v1, since creating one fails on a file that already
// holds clashing names.
void create_tables(Database& db) {
    db.execute(CREATE_CATEGORY_TABLE);
    db.execute(CREATE_NOTE_TABLE);
    db.execute(CREATE_NOTE_PARENT_INDEX);
    db.execute(CREATE_DRAFT_TABLE);
}

// Writes only when the row is missing or differs, so an ordinary start changes nothing here. A row
// that already has the root's id is renamed and detached from its parent rather than replaced, so
// its contents stay under it.
void ensure_root_category(Database& db) {
    const auto root = find_category_by_id(db, ROOT_CATEGORY_ID);
    if (!root) {
        db.insert(R"sql(INSERT INTO "category" ("id", "name", "parent_id") VALUES (?, ?, ?))sql",
                  {ROOT_CATEGORY_ID, "root", nullptr});
    } else if (root->name != "root" || root->parent_id) {
        db.execute(R"sql(UPDATE "category" SET "name" = ?, "parent_id" = ? WHERE ("category"."id" = ?))sql",
                   {"root", nullptr, ROOT_CATEGORY_ID});
    }
}

IntegrityReport check_integrity(Database& db) {
    IntegrityReport report;
    report.orphan_categories = select_categories(db, ORPHAN_CATEGORIES_QUERY);
    report.orphan_notes = select_notes(db, ORPHAN_NOTES_QUERY);
    report.duplicate_categories = duplicates(db, DUPLICATE_CATEGORIES_QUERY);
    report.duplicate_notes = duplicates(db, DUPLICATE_NOTES_QUERY);
    return report;
}

void migrate_v1(Database& db) {
    db.execute(CREATE_CATEGORY_PARENT_INDEX);
    // A file that already holds clashing names keeps working without that unique index; the
    // store's own clash tests still guard new names there.
    const IntegrityReport report = check_integrity(db);
    // Each index depends on its own table alone: clashing notes do not cost the directories their
    // index. Orphans in the report play no part.
    if (report.duplicate_categories.empty()) db.execute(CREATE_CATEGORY_NAME_INDEX);
    if (report.duplicate_notes.empty()) db.execute(CREATE_NOTE_NAME_INDEX);
}

// The columns come before the triggers that write to them. Notes already in the file get NULL
// times; a later edit stamps modified_at, while created_at stays NULL because its trigger fires on
// insert only.
void migrate_v2(Database& db) {
    const auto columns = db.get_columns("note");
    const auto lacks = [&](std::string_view name) {
        return std::none_of(columns.begin(), columns.end(), [&](const ColumnInfo& c) { return c.name == name; });
    };
    if (lacks("created_at")) db.execute(R"sql(ALTER TABLE "note" ADD COLUMN "created_at" DATETIME)sql");
    if (lacks("modified_at")) db.execute(R"sql(ALTER TABLE "note" ADD COLUMN "modified_at" DATETIME)sql");
    db.execute(CREATE_STAMP_CREATED_TRIGGER);
    db.execute(CREATE_STAMP_MODIFIED_TRIGGER);
}

// Existing notes get a NULL kind, which loads as a text note.
void migrate_v3(Database& db) {
    if (lacks_column(db, "note", "kind")) db.execute(R"sql(ALTER TABLE "note" ADD COLUMN "kind" VARCHAR(255))sql");
}

// The version the file says it has; a file never migrated reads 0.
std::int64_t schema_version(Database& db) {
    const auto version_row = db.fetch_one("PRAGMA user_version");
    return version_row ? (*version_row)[0].as_int() : 0;
}

// The steps add up: a file at version 1 runs migrate_v2 and migrate_v3, one at 0 runs all three.
// Callers must keep out files newer than LATEST_SCHEMA_VERSION, because the closing statement
// would lower their number. A new step also needs that constant raised, or files at the current
// version never reach it.
void migrate(Database& db, std::int64_t from_version) {
    if (from_version < 1) migrate_v1(db);
    if (from_version < 2) migrate_v2(db);
    if (from_version < 3) migrate_v3(db);

    // Written last: a migration cut short is repeated at the next opening.
    db.execute("PRAGMA user_version = " + std::to_string(LATEST_SCHEMA_VERSION));
}

}  // namespace

void create_tables() { create_tables(database()); }

void init_db(const std::optional<fs::path>& db_path) {
    // Opening the store is the first store operation of a run: from here on every delete, cleanup
    // and restore is guarded by its backup.
    ensure_backup_listeners();

    Database& db = database();
    // Without a path, a database that is open or already bound keeps its present file.
    if (db_path || (db.is_closed() && !db.is_bound())) configure_database(db_path);

    // Whether the file was there before SQLite creates it on connecting: a new file needs no
    // migration backup.
    std::error_code ec;
    // The error_code form returns false instead of throwing when the path cannot be examined.
    const bool had_existing_db = fs::exists(get_database_path(), ec);

    db.connect(/*reuse_if_open=*/true);
    _prepare_schema(had_existing_db);
}

// The order matters: the root row needs the category table, and the migrations alter and index
// tables that must exist. A migration backup is therefore taken with the tables and the root row
// already in place.
void _prepare_schema(bool create_migration_backup) {
    create_tables();
    _ensure_root_category();
    run_migrations(create_migration_backup);
}

// Follows the order of _prepare_schema but takes no backup. Errors pass to the caller, and a
// version at or above the latest is left as it is.
void prepare_schema_of(Database& db) {
    create_tables(db);
    ensure_root_category(db);
    if (const std::int64_t version = schema_version(db); version < LATEST_SCHEMA_VERSION) migrate(db, version);
}

void _ensure_root_category() { ensure_root_category(database()); }

void run_migrations(bool create_migration_backup) {
    Database& db = database();
    const std::int64_t version = schema_version(db);
    if (version >= LATEST_SCHEMA_VERSION) return;

    // An exception from the backup leaves this function before migrate runs, so the version number
    // stays old and the next opening tries again.
    if (create_migration_backup) create_backup("migration-v" + std::to_string(LATEST_SCHEMA_VERSION));
    migrate(db, version);
}

// These run a single step on the shared database and leave user_version untouched.
void _migrate_v1() { migrate_v1(database()); }
void _migrate_v2() { migrate_v2(database()); }
void _migrate_v3() { migrate_v3(database()); }

IntegrityReport check_integrity() { return check_integrity(database()); }

}  // namespace pagewell::store
