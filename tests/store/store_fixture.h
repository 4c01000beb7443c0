#pragma once

// A fresh folder per test and the shared database object pointed into it; raw SQLite access to
// build files as other programs left them and to read files back without the store.

#include "platform/platform.h"
#include "store/database.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pw_store_test {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
protected:
    void TearDown() override { pagewell::store::database().close(); }

    fs::path db_path() const { return dir / "db.dat"; }

    pw_test::TempDir dir{"pwstore"};
};

// A connection of its own, without the store's pragmas (foreign keys off, as SQLite starts).
inline SQLite::Database raw_open(const fs::path& path) {
    return SQLite::Database(pagewell::platform::path_to_utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

struct SchemaObject {
    std::string type;
    std::string name;
    std::string sql;
    bool operator==(const SchemaObject&) const = default;
};

inline void PrintTo(const SchemaObject& o, std::ostream* os) {
    *os << o.type << " " << o.name << ": " << o.sql;
}

// sqlite_master in the order the objects were made.
inline std::vector<SchemaObject> schema_of(const fs::path& path) {
    SQLite::Database db(pagewell::platform::path_to_utf8(path), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    std::vector<SchemaObject> objects;
    while (q.executeStep()) objects.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()});
    return objects;
}

inline int user_version_of(const fs::path& path) {
    SQLite::Database db(pagewell::platform::path_to_utf8(path), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

inline std::vector<std::string> column_names(SQLite::Database& db, const std::string& table) {
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?)");
    q.bind(1, table);
    std::vector<std::string> names;
    while (q.executeStep()) names.push_back(q.getColumn(0).getString());
    return names;
}

// Names of the files in a folder, sorted; none when it does not exist.
inline std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(pagewell::platform::path_to_utf8(it->path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pw_store_test
