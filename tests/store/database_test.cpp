#include "store/database.h"
#include "store/errors.h"
#include "store/record_rows.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <stdexcept>

using namespace pagewell::store;
using pagewell::text::DateTime;
using pw_store_test::StoreTest;

namespace fs = std::filesystem;

namespace {

class DatabaseTest : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }

    std::int64_t add_category(const std::string& name, std::int64_t parent) {
        return database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {name, parent});
    }
    std::int64_t add_note(const std::string& name, std::int64_t parent, const std::string& content = "") {
        return database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES (?, ?, ?))",
                                 {content, name, parent});
    }
    std::int64_t count(const std::string& table) {
        return database().fetch_one("SELECT count(*) FROM " + table)->operator[](0).as_int();
    }
};

TEST_F(DatabaseTest, ReconnectsAfterCloseToTheSameFileWithForeignKeysAndWithoutPreparingAgain) {
    // A rename of the root survives the reconnect: the schema is prepared only by init_db.
    database().execute(R"(UPDATE "category" SET "name" = ? WHERE "id" = 1)", {"Notes"});
    database().close();
    ASSERT_TRUE(database().is_closed());

    EXPECT_EQ(database().fetch_one("PRAGMA foreign_keys")->operator[](0).as_int(), 1);
    EXPECT_FALSE(database().is_closed());
    const auto file = database().fetch_one("SELECT file FROM pragma_database_list WHERE name = 'main'");
    EXPECT_EQ(fs::path((*file)[0].as_text()), fs::canonical(db_path()));
    EXPECT_EQ(get_category_by_id(1).name, "Notes");

    // Foreign keys really act on the new connection: a directory row takes its notes and their
    // drafts along, but not its subdirectories.
    const auto dir = add_category("Work", 1);
    const auto sub = add_category("Old", dir);
    const auto note = add_note("Plan", dir);
    database().execute(R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, ?))", {note, "unsaved"});
    database().close();
    database().execute(R"(DELETE FROM "category" WHERE "id" = ?)", {dir});
    EXPECT_EQ(count("note"), 0);
    EXPECT_EQ(count("draft"), 0);
    EXPECT_TRUE(find_category_by_id(sub).has_value());
}

TEST_F(DatabaseTest, ConstraintFailuresAreIntegrityErrorsWithSqlitesMessage) {
    const auto note = add_note("Ideas", 1);
    database().execute(R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, ?))", {note, "first"});
    database().close();  // the rules hold on a reconnected connection too

    struct Case {
        const char* what;
        const char* sql;
        SqlParams params;
        const char* message;
    } cases[] = {
        {"note in a missing directory", R"(INSERT INTO "note" ("name", "parent_id") VALUES (?, ?))", {"x", 99},
         "FOREIGN KEY constraint failed"},
        {"second draft by plain insert", R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, ?))",
         {note, "second"}, "UNIQUE constraint failed: draft.note_id"},
        {"draft of a missing note", R"(INSERT INTO "draft" ("note_id", "content") VALUES (?, ?))", {98, "x"},
         "FOREIGN KEY constraint failed"},
        {"note without a name", R"(INSERT INTO "note" ("name", "parent_id") VALUES (?, ?))", {nullptr, 1},
         "NOT NULL constraint failed: note.name"},
        {"same name key in one directory", R"(INSERT INTO "note" ("name", "parent_id") VALUES (?, ?))",
         {" IDEAS", 1}, "UNIQUE constraint failed: index 'note_parent_name_nocase'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            database().execute(c.sql, c.params);
            ADD_FAILURE() << "no error";
        } catch (const IntegrityError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Replacing a draft is the one way to a second text for the same note.
    database().execute(R"(INSERT OR REPLACE INTO "draft" ("note_id", "content") VALUES (?, ?))", {note, "second"});
    EXPECT_EQ(get_draft_by_id(note).content, "second");
    EXPECT_EQ(count("draft"), 1);
}

TEST_F(DatabaseTest, OtherFailuresAreDatabaseErrorsWithSqlitesMessage) {
    try {
        database().execute("SELECT * FROM missing_table");
        ADD_FAILURE() << "no error";
    } catch (const IntegrityError&) {
        ADD_FAILURE() << "not a constraint failure";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such table: missing_table");
    }

    pw_test::write_file(dir / "text.dat", std::string(4096, 'x'));
    Database other;
    other.init(pagewell::platform::path_to_utf8(dir / "text.dat"), database_pragmas());
    EXPECT_THROW(
        {
            try {
                other.execute("SELECT * FROM sqlite_master");
            } catch (const DatabaseError& e) {
                EXPECT_STREQ(e.what(), "file is not a database");
                throw;
            }
        },
        DatabaseError);
}

TEST_F(DatabaseTest, LookupsOfMissingRowsRaiseTheRecordTypesNotFoundError) {
    EXPECT_THROW(get_category_by_id(42), CategoryDoesNotExist);
    EXPECT_THROW(get_note_by_id(42), NoteDoesNotExist);
    EXPECT_THROW(get_draft_by_id(42), DraftDoesNotExist);
    try {
        get_note_by_id(42);
    } catch (const DoesNotExist& e) {
        EXPECT_STREQ(e.what(), "Note 42 does not exist.");
    }
    EXPECT_FALSE(find_note_by_id(42).has_value());
    const Category root = get_category_by_id(1);
    EXPECT_EQ(root.name, "root");
    EXPECT_FALSE(root.parent_id.has_value());
}

TEST_F(DatabaseTest, StoredTimesLoadInEveryFormTheFileMayHold) {
    struct Case {
        SqlValue stored;
        std::optional<StoredTime> loaded;
    } cases[] = {
        {"2026-10-18 14:02:33", StoredTime(DateTime{2026, 10, 18, 14, 2, 33, 0})},
        {"2026-10-18 14:02:33.250000", StoredTime(DateTime{2026, 10, 18, 14, 2, 33, 250000})},
        {"2026-10-18", StoredTime(DateTime{2026, 10, 18, 0, 0, 0, 0})},
        {"yesterday", StoredTime(std::string("yesterday"))},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.as_text());
        // A stored created_at keeps the insert trigger away.
        const auto id = database().insert(
            R"(INSERT INTO "note" ("name", "parent_id", "created_at", "modified_at") VALUES (?, 1, ?, ?))",
            {"n" + std::to_string(database().fetch_one("SELECT count(*) FROM note")->operator[](0).as_int()),
             c.stored.is_null() ? SqlValue("2026-01-01") : c.stored, c.stored});
        const Note note = get_note_by_id(id);
        EXPECT_EQ(note.modified_at, c.loaded);
        if (!c.stored.is_null()) {
            EXPECT_EQ(note.created_at, c.loaded);
        }
    }

    // Written back, a time keeps its form: a fraction only when there is one.
    EXPECT_EQ(stored_time_value(StoredTime(DateTime{2026, 10, 18, 14, 2, 33, 250000})), SqlValue("2026-10-18 14:02:33.250000"));
    EXPECT_EQ(stored_time_value(StoredTime(DateTime{2026, 10, 18, 14, 2, 33, 0})), SqlValue("2026-10-18 14:02:33"));
    EXPECT_EQ(stored_time_value(StoredTime(std::string("yesterday"))), SqlValue("yesterday"));
    EXPECT_TRUE(stored_time_value(std::nullopt).is_null());
}

TEST_F(DatabaseTest, AtomicScopesCommitRollBackAndNestAsSavepoints) {
    // An inner scope that fails undoes only its own work.
    database().atomic([&] {
        add_category("kept", 1);
        EXPECT_THROW(database().atomic([&] {
            add_category("undone", 1);
            throw std::runtime_error("inner");
        }),
                     std::runtime_error);
        EXPECT_THROW(database().close(), DatabaseError);  // never inside a transaction
    });
    EXPECT_EQ(count("category"), 2);

    // An error leaving the outermost scope undoes everything, inner scopes included, and reaches
    // the caller unchanged.
    EXPECT_THROW(database().atomic([&] {
        add_category("a", 1);
        database().atomic([&] { add_category("b", 1); });
        add_note("clash", 1);
        add_note("CLASH", 1);
    }),
                 IntegrityError);
    EXPECT_EQ(count("category"), 2);
    EXPECT_EQ(count("note"), 0);
    EXPECT_FALSE(database().in_transaction());

    // A value comes back out of the scope; the ids of the undone rows are free again.
    EXPECT_EQ(database().atomic([&] { return add_category("c", 1); }), 3);
}

TEST_F(DatabaseTest, AStatementKeptForReuseStartsEveryRunAfresh) {
    add_category("Work", 1);
    const std::string names = R"(SELECT "name" FROM "category" ORDER BY "id")";
    ASSERT_TRUE(database().fetch_one(names));  // stops after the first of two rows
    // That run holds no read lock: another connection writes at once, without waiting.
    SQLite::Database other(pagewell::platform::path_to_utf8(db_path()), SQLite::OPEN_READWRITE, 0);
    EXPECT_NO_THROW(other.exec(R"(INSERT INTO "category" ("name", "parent_id") VALUES ('Other', 1))"));
    EXPECT_EQ(database().fetch_all(names).size(), 3u);

    // No value carries over from the run before.
    EXPECT_EQ(database().fetch_one("SELECT ?", {7})->operator[](0).as_int(), 7);
    EXPECT_TRUE(database().fetch_one("SELECT ?")->operator[](0).is_null());

    // A failed run leaves the statement usable.
    EXPECT_THROW(add_category("work", 1), IntegrityError);
    EXPECT_EQ(add_category("Home", 1), 4);

    // A changed table is seen by a statement prepared before the change.
    database().execute("CREATE TABLE t (a)");
    database().execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(database().fetch_one("SELECT * FROM t")->size(), 1u);
    database().execute("ALTER TABLE t ADD COLUMN b");
    EXPECT_EQ(database().fetch_one("SELECT * FROM t")->size(), 2u);

    // More texts than are kept: the oldest make room and still run when they come again.
    for (std::size_t i = 0; i < Database::STATEMENTS_KEPT + 8; ++i)
        EXPECT_EQ(database().fetch_one("SELECT " + std::to_string(i))->operator[](0).as_int(), static_cast<std::int64_t>(i));
    EXPECT_EQ(database().fetch_all(names).size(), 4u);
    EXPECT_EQ(database().fetch_one("SELECT 0")->operator[](0).as_int(), 0);
}

TEST(DatabaseStates, AnUnboundObjectCannotConnectAndAnOpenOneCannotConnectAgain) {
    pw_test::TempDir dir("pwstore");
    Database db;
    EXPECT_FALSE(db.is_bound());
    EXPECT_THROW(db.connect(), DatabaseError);
    EXPECT_THROW(db.execute("SELECT 1"), DatabaseError);

    db.init(pagewell::platform::path_to_utf8(dir / "a.dat"), database_pragmas());
    EXPECT_TRUE(db.is_closed());
    db.connect();
    EXPECT_THROW(db.connect(), DatabaseError);
    EXPECT_NO_THROW(db.connect(/*reuse_if_open=*/true));

    // Binding anew closes the open connection.
    db.init(pagewell::platform::path_to_utf8(dir / "b.dat"), database_pragmas());
    EXPECT_TRUE(db.is_closed());
    db.execute("CREATE TABLE t (x)");
    EXPECT_TRUE(fs::exists(dir / "b.dat"));
    db.close();
}

}  // namespace
