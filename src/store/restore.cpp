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

#include <cstdint>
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

}  // namespace

RestoreIncompleteError::RestoreIncompleteError(std::exception_ptr cause)
    : std::runtime_error(logging::error_message(cause)), cause_(std::move(cause)) {}

void restore_backup(const fs::path& backup_path) {
    std::unique_ptr<Database> snapshot = read_snapshot(backup_path);
    check_soundness(snapshot->connection());
    bring_up_to_date(*snapshot);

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
