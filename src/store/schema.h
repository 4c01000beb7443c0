#pragma once

// Opening the note database: binding, creating the tables, the root directory and the schema
// migrations that bring a file of any earlier program up to the current version.

#include "store/database.h"
#include "store/records.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::store {

inline constexpr int LATEST_SCHEMA_VERSION = 3;

// Opens the store on db_path, or on the file already bound when none is given (the default
// "db.dat" when nothing ever was), and prepares its schema. A file that existed before and is
// below the current version is backed up before it is migrated.
void init_db(const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Tables (each only when missing), the root directory, then the migrations.
void _prepare_schema(bool create_migration_backup);

// The same steps on a database other than the shared one, never with a migration backup: a
// restore brings its in-memory copy of a backup up to date before it compares that copy's schema
// with the program's own.
void prepare_schema_of(Database& db);

// Makes sure row 1 is (1, "root", NULL), inserting or repairing it.
void _ensure_root_category();

// Runs the steps the file's user_version calls for and writes the current version.
void run_migrations(bool create_migration_backup = true);

// Each step only adds what is missing, so a migration cut short is safe to run again.
void _migrate_v1();
void _migrate_v2();
void _migrate_v3();

// Creates the three tables and the note table's parent index, each only when missing.
void create_tables();

// A group of records under one parent whose names share SQLite's lower(trim(name)).
struct NameDuplicate {
    std::optional<std::int64_t> parent_id;
    std::string name_key;
    std::int64_t count = 0;
};

struct IntegrityReport {
    std::vector<Category> orphan_categories;  // id, name, parent_id
    std::vector<Note> orphan_notes;           // id, name, parent_id
    std::vector<NameDuplicate> duplicate_categories;
    std::vector<NameDuplicate> duplicate_notes;
};

IntegrityReport check_integrity();

}  // namespace pagewell::store
