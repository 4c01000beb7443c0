#pragma once

// The one shared database object of the store: a thin layer over a single SQLite connection.
// It is bound to a file once, connects on demand (so a close is never final), runs statements
// with bound parameters only, and nests transaction scopes as savepoints. Every SQLite failure
// leaves it as DatabaseError or IntegrityError (store/errors.h).
//
// The store runs on the GUI thread only; nothing here takes a lock.

#include "store/errors.h"
#include "store/statement_cache.h"

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pagewell::store {

// One SQL value: NULL, an integer, a real or a text (a blob is read as its bytes).
class SqlValue {
public:
    SqlValue() = default;  // NULL
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    SqlValue(I v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(double v) : value_(v) {}
    SqlValue(std::string v) : value_(std::move(v)) {}
    SqlValue(std::string_view v) : value_(std::string(v)) {}
    SqlValue(const char* v) : value_(std::string(v)) {}
    template <class T>
    SqlValue(const std::optional<T>& v) {
        if (v) *this = SqlValue(*v);
    }

    bool is_null() const { return std::holds_alternative<std::monostate>(value_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(value_); }
    bool is_real() const { return std::holds_alternative<double>(value_); }
    bool is_text() const { return std::holds_alternative<std::string>(value_); }

    // Conversions as SQLite makes them: NULL is 0 or "", a text is read as a number when it is one.
    std::int64_t as_int() const;
    double as_real() const;
    std::string as_text() const;
    std::optional<std::int64_t> as_optional_int() const;
    std::optional<std::string> as_optional_text() const;
    // The text itself, without a copy; nullptr for any other value.
    const std::string* text_if() const { return std::get_if<std::string>(&value_); }
    // as_text(), moved out of a value that is no longer needed: a large text is not copied.
    std::string take_text() &&;

    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string> value_;
};

using SqlParams = std::vector<SqlValue>;

// One result row: the values with the names of the selected columns.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    std::size_t size() const { return values_.size(); }
    const std::string& name(std::size_t i) const { return (*names_)[i]; }
    const SqlValue& operator[](std::size_t i) const { return values_[i]; }
    // The first column of that name, or nullptr.
    const SqlValue* find(std::string_view column) const;
    // The first column of that name; std::out_of_range when the row has none.
    const SqlValue& at(std::string_view column) const;
    // Column i moved out of a row that is no longer needed.
    SqlValue take(std::size_t i) && { return std::move(values_[i]); }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<SqlValue> values_;
};

// A column as SQLite's table_info lists it.
struct ColumnInfo {
    int cid = 0;
    std::string name;
    std::string type;
    bool notnull = false;
    std::optional<std::string> default_value;
    int pk = 0;
};

// Settings run as "PRAGMA name = value" on every new connection.
struct Pragma {
    std::string name;
    std::string value;
};
using Pragmas = std::vector<Pragma>;

// foreign_keys = 1: without it SQLite would neither refuse orphan notes nor cascade deletes.
const Pragmas& database_pragmas();

inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Database;

// A write transaction scope. The outermost scope is a transaction that takes the write lock at
// once (BEGIN IMMEDIATE ... COMMIT), so it waits out another process's writer up to the busy
// time-out; an inner one a savepoint. A scope left without commit() rolls back, so an error thrown
// out of it undoes its work and goes on to the caller. Prefer Database::atomic(body), which cannot
// forget the commit.
class Atomic {
public:
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;
    ~Atomic();

    void commit();
    void rollback();

private:
    friend class Database;
    explicit Atomic(Database& db);
    void finish();

    Database* db_;
    std::string savepoint_;  // empty for the outermost scope
    bool open_ = true;
};

class Database {
public:
    // Enough for every constant statement of the store; SQL made with a varying number of
    // placeholders takes its turn at the end.
    static constexpr std::size_t STATEMENTS_KEPT = 64;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Binds the object to a file, closing an open connection first. The pragmas apply from the
    // next connection on.
    void init(std::string path, Pragmas pragmas);
    bool is_bound() const { return path_.has_value(); }
    // The bound path as UTF-8 text; none while unbound.
    const std::optional<std::string>& path() const { return path_; }

    // Opens the connection (busy time-out 5 s, then the pragmas). With reuse_if_open an open
    // connection is kept; without it an open connection is an error, as is an unbound object.
    void connect(bool reuse_if_open = false);
    bool is_closed() const { return !conn_; }
    // Closes the connection when one is open; refused while a transaction is open.
    void close();
    // The connection, reopened first when it was closed.
    SQLite::Database& connection();
    bool in_transaction() const;

    // One statement with "?" parameters. Outside a transaction it commits by itself. The prepared
    // statement is kept for the connection's life and reused when the same SQL text comes again.
    // execute returns the number of rows changed, insert the new row's id.
    int execute(std::string_view sql, const SqlParams& params = {});
    std::int64_t insert(std::string_view sql, const SqlParams& params = {});
    std::vector<Row> fetch_all(std::string_view sql, const SqlParams& params = {});
    std::optional<Row> fetch_one(std::string_view sql, const SqlParams& params = {});

    std::vector<ColumnInfo> get_columns(std::string_view table);

    Atomic atomic() { return Atomic(*this); }
    // Runs body inside a scope: committed when it returns, rolled back when it throws.
    template <class Fn>
    decltype(auto) atomic(Fn&& body);

private:
    friend class Atomic;

    std::optional<std::string> path_;
    Pragmas pragmas_;
    std::unique_ptr<SQLite::Database> conn_;
    StatementCache statements_{STATEMENTS_KEPT};  // declared after conn_, so it goes first
    int depth_ = 0;
    std::uint64_t savepoints_made_ = 0;
};

template <class Fn>
decltype(auto) Database::atomic(Fn&& body) {
    Atomic scope = atomic();
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
        body();
        scope.commit();
    } else {
        auto result = body();
        scope.commit();
        return result;
    }
}

// The shared database object of the process; it starts unbound.
Database& database();

// "db.dat" in the program's folder, absolute.
std::filesystem::path default_database_path();

// Points the shared object at a file: the path given (or the default), made absolute with links
// and ".." resolved; its folder is created with its parents; an open connection is closed.
// Returns the bound path.
std::filesystem::path configure_database(const std::optional<std::filesystem::path>& path = std::nullopt);

// The path of the last configure_database; binds the default first when the store never was.
std::filesystem::path get_database_path();

}  // namespace pagewell::store
