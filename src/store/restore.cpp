#include "store/restore.h"

#include "logging/logging.h"

#include "platform/platform.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/drafts.h"
#include "store/errors.h"
#include "store/events.h"
#include "store/schema.h"
#include "store/schema_check.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace pagewell::store {

namespace {

// The whole backup file in an in-memory database. The file is opened read-only by its plain
// absolute path, never as a URI: a folder name holding "?", "#" or "%" must not change which
// file is read or how.
std::unique_ptr<Database> read_snapshot(const fs::path& backup_path) {
    auto snapshot = std::make_unique<Database>();
    snapshot->init(":memory:", database_pragmas());
    translating_sqlite_errors([&] {
        SQLite::Database source(platform::path_to_utf8(fs::absolute(backup_path)), SQLite::OPEN_READONLY,
                                BUSY_TIMEOUT_MS);
        copy_database(source, snapshot->connection());
    });
    return snapshot;
}

// A backup is restored only when it is sound and holds notes: SQLite copies damaged pages and
// takes an empty or tiny file for an empty database, and either would replace every note with
// nothing or with a file that fails at the first search.
void check_soundness(SQLite::Database& snapshot) {
    std::string verdict;
    try {
        SQLite::Statement check(snapshot, "PRAGMA quick_check");
        if (check.executeStep()) verdict = check.getColumn(0).getString();
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string("The backup file is damaged: ") + e.what(), e.getErrorCode(),
                            e.getExtendedErrorCode());
    }
    if (verdict != "ok") throw DatabaseError("The backup file is damaged: " + verdict, SQLITE_CORRUPT, SQLITE_CORRUPT);

    for (const char* table : {"category", "note"}) {
        const bool found = translating_sqlite_errors([&] {
            SQLite::Statement find(snapshot,
                                   "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
            find.bind(1, table);
            return find.executeStep();
        });
        if (!found) throw DatabaseError(std::string("The backup file holds no notes: it has no table \"") + table + "\".");
    }
}

[[noreturn]] void refuse(const std::string& difference) {
    throw DatabaseError("The backup file does not hold this program's notes: " + difference);
}

// A restored file is opened by this program at every start from then on: the copy must already be
// exactly a store of the current schema, migrated here as the live file would be, or a foreign
// table would break every start and a foreign trigger would act on every save.
void bring_up_to_date(Database& snapshot) {
    const auto version_row = snapshot.fetch_one("PRAGMA user_version");
    const std::int64_t version = version_row ? (*version_row)[0].as_int() : 0;
    if (version < 0 || version > LATEST_SCHEMA_VERSION)
        refuse("schema version " + std::to_string(version) + " is not known to this program");

    try {
        prepare_schema_of(snapshot);
    } catch (const DatabaseError& e) {
        // A schema foreign enough to stop a migration step is best told by what it holds that the
        // program's does not; what it lacks may only be what the steps that did not run would add.
        if (auto difference = difference_from_program_schema(snapshot, SchemaExtent::PresentOnly))
            refuse(*difference);
        refuse(e.what());
    }
    if (auto difference = difference_from_program_schema(snapshot)) refuse(*difference);
}

// The page sizes SQLite knows, as constant SQL.
constexpr std::pair<int, const char*> PAGE_SIZES[] = {
    {512, "PRAGMA page_size = 512"},     {1024, "PRAGMA page_size = 1024"},   {2048, "PRAGMA page_size = 2048"},
    {4096, "PRAGMA page_size = 4096"},   {8192, "PRAGMA page_size = 8192"},   {16384, "PRAGMA page_size = 16384"},
    {32768, "PRAGMA page_size = 32768"}, {65536, "PRAGMA page_size = 65536"},
};

// The program's tables, their rows copied in this order (a draft belongs to a note, a note to a
// directory). The copy's schema was checked to be the program's, so these are all its tables.
constexpr const char* COPIED_ROWS[][2] = {
    {"SELECT * FROM \"category\" ORDER BY rowid", "INSERT INTO \"category\" VALUES "},
    {"SELECT * FROM \"note\" ORDER BY rowid", "INSERT INTO \"note\" VALUES "},
    {"SELECT * FROM \"draft\" ORDER BY rowid", "INSERT INTO \"draft\" VALUES "},
};

[[noreturn]] void throw_error_of(sqlite3* db, int rc) {
    throw_sqlite_error(rc, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

void copy_rows(sqlite3* from, sqlite3* to, const char* select_sql, const char* insert_head) {
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    struct Finalize {
        sqlite3_stmt*& a;
        sqlite3_stmt*& b;
        ~Finalize() {
            sqlite3_finalize(a);
            sqlite3_finalize(b);
        }
    } finalize{select, insert};
    if (const int rc = sqlite3_prepare_v2(from, select_sql, -1, &select, nullptr); rc != SQLITE_OK)
        throw_error_of(from, rc);
    const int columns = sqlite3_column_count(select);
    std::string insert_sql = insert_head;
    insert_sql += "(";
    for (int i = 0; i < columns; ++i) insert_sql += i == 0 ? "?" : ", ?";
    insert_sql += ")";
    if (const int rc = sqlite3_prepare_v2(to, insert_sql.c_str(), -1, &insert, nullptr); rc != SQLITE_OK)
        throw_error_of(to, rc);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        // Each value as it is stored: an integer, a real, a text or a blob stays one.
        for (int i = 0; i < columns; ++i)
            if (const int bound = sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i)); bound != SQLITE_OK)
                throw_error_of(to, bound);
        if (const int stepped = sqlite3_step(insert); stepped != SQLITE_DONE) throw_error_of(to, stepped);
        sqlite3_reset(insert);
    }
    if (rc != SQLITE_DONE) throw_error_of(from, rc);
}

// The copy as the live file's own data would be written: the live file's page size and a fresh
// rollback-journal header, with the copy's schema (in its order), rows and schema version.
// SQLite's online backup writes the source's pages, header and all, over the destination: the
// header of a backup that was in WAL mode would put the live file in WAL mode for good, and its
// page size would become the live file's (or, once the live file is in WAL mode, fail the copy
// with "attempt to write a readonly database"). A database in memory cannot change its page size
// after the fact, so the copy is built anew.
std::unique_ptr<Database> rebuilt_for_live_file(Database& copy) {
    const std::int64_t live_page_size = database().fetch_one("PRAGMA page_size")->at("page_size").as_int();
    const auto page_size = std::find_if(std::begin(PAGE_SIZES), std::end(PAGE_SIZES),
                                        [&](const auto& known) { return known.first == live_page_size; });
    if (page_size == std::end(PAGE_SIZES))
        throw DatabaseError("The notes file has a page size SQLite does not know: " + std::to_string(live_page_size));

    auto rebuilt = std::make_unique<Database>();
    rebuilt->init(":memory:", {});  // foreign keys off: rows come in table order, not by reference
    rebuilt->execute(page_size->second);
    sqlite3* to = rebuilt->connection().getHandle();
    // The stamping triggers must not touch rows as they are copied.
    sqlite3_db_config(to, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3* from = copy.connection().getHandle();
    rebuilt->atomic([&] {
        // SQLite makes its statistics tables itself and keeps the names of "sqlite_" for its own.
        for (const Row& object : copy.fetch_all(
                 "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                 "ORDER BY rowid"))
            rebuilt->execute(object[0].as_text());
        for (const auto& [select_sql, insert_head] : COPIED_ROWS) copy_rows(from, to, select_sql, insert_head);
        rebuilt->execute("PRAGMA user_version = " + std::to_string(LATEST_SCHEMA_VERSION));
    });
    return rebuilt;
}

// A live file that cannot be written would fail the copy only after the "before-restore" backup.
void check_live_file_writable() {
    sqlite3* live = database().connection().getHandle();
    if (sqlite3_db_readonly(live, "main") == 1)
        throw_sqlite_error(SQLITE_READONLY, SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
}

}  // namespace

RestoreIncompleteError::RestoreIncompleteError(std::exception_ptr cause)
    : std::runtime_error(logging::error_message(cause)), cause_(std::move(cause)) {}

void restore_backup(const fs::path& backup_path) {
    std::unique_ptr<Database> snapshot = read_snapshot(backup_path);
    check_soundness(snapshot->connection());
    bring_up_to_date(*snapshot);
    snapshot = rebuilt_for_live_file(*snapshot);
    check_live_file_writable();

    hooks().emit(events::BEFORE_RESTORE, {{"backup_path", backup_path}});

    // SQLite's online backup writes the destination in one transaction: a copy that fails part of
    // the way leaves the live data as it was.
    copy_database(snapshot->connection(), database().connection());
    snapshot.reset();

    try {
        _prepare_schema(/*create_migration_backup=*/false);
        clear_draft();
        hooks().emit(events::RESTORED, {{"backup_path", backup_path}});
    } catch (...) {
        throw RestoreIncompleteError(std::current_exception());
    }
}

}  // namespace pagewell::store
