#include "store/database.h"

#include "logging/logging.h"
#include "platform/platform.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pagewell::store {

// --- SqlValue -------------------------------------------------------------------------------

namespace {

// SQLite reads a text as a number when it starts with one; the rest of it is ignored.
double leading_real(const std::string& text) {
    double v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b != e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r' || *b == '\f' || *b == '\v')) ++b;
    if (b != e && *b == '+') ++b;
    std::from_chars(b, e, v);
    return v;
}

std::string real_text(double v) {
    // SQLite writes a real as "%!.15g" and keeps a ".0" on whole numbers.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    std::string s = buffer;
    if (std::isfinite(v) && s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::int64_t SqlValue::as_int() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    if (auto* d = std::get_if<double>(&value_)) return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&value_)) return static_cast<std::int64_t>(leading_real(*s));
    return 0;
}

double SqlValue::as_real() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value_)) return *d;
    if (auto* s = std::get_if<std::string>(&value_)) return leading_real(*s);
    return 0;
}

std::string SqlValue::as_text() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&value_)) return real_text(*d);
    if (auto* s = std::get_if<std::string>(&value_)) return *s;
    return {};
}

std::string SqlValue::take_text() && {
    if (auto* s = std::get_if<std::string>(&value_)) return std::move(*s);
    return as_text();
}

std::optional<std::int64_t> SqlValue::as_optional_int() const {
    if (is_null()) return std::nullopt;
    return as_int();
}

std::optional<std::string> SqlValue::as_optional_text() const {
    if (is_null()) return std::nullopt;
    return as_text();
}

// --- Row ------------------------------------------------------------------------------------

const SqlValue* Row::find(std::string_view column) const {
    for (std::size_t i = 0; i < values_.size(); ++i)
        if ((*names_)[i] == column) return &values_[i];
    return nullptr;
}

const SqlValue& Row::at(std::string_view column) const {
    if (const SqlValue* v = find(column)) return *v;
    throw std::out_of_range("The row has no column " + std::string(column) + ".");
}

// --- statements -----------------------------------------------------------------------------

namespace {

[[noreturn]] void throw_last_error(sqlite3* db, int rc) {
    throw_sqlite_error(rc, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

void bind_all(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SqlValue& p = params[i];
        int rc = SQLITE_OK;
        if (p.is_null()) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (p.is_integer()) {
            rc = sqlite3_bind_int64(stmt, index, p.as_int());
        } else if (p.is_real()) {
            rc = sqlite3_bind_double(stmt, index, p.as_real());
        } else {
            // The parameters outlive the run, so SQLite may read the text where it stands.
            const std::string& text = *p.text_if();
            rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) throw_last_error(db, rc);
    }
}

SqlValue column_value(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // Bytes as stored, a NUL inside included.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            const int size = sqlite3_column_bytes(stmt, i);
            return SqlValue(data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size)));
        }
        default: return SqlValue();
    }
}

// Steps through the statement; `on_row` returns false to stop early.
template <class OnRow>
void run(SQLite::Database& conn, StatementCache& statements, std::string_view sql, const SqlParams& params,
         OnRow&& on_row) {
    sqlite3* db = conn.getHandle();
    const StatementCache::Lease lease = statements.acquire(db, sql);
    sqlite3_stmt* stmt = lease.get();
    if (stmt == nullptr) return;  // a text with no statement in it runs nothing
    bind_all(db, stmt, params);
    std::shared_ptr<std::vector<std::string>> names;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) throw_last_error(db, rc);
        // Counted at every run: a statement prepared again after a schema change may have more.
        const int count = sqlite3_column_count(stmt);
        if (!names) {
            names = std::make_shared<std::vector<std::string>>();
            names->reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                const char* name = sqlite3_column_name(stmt, i);  // null only when memory ran out
                names->emplace_back(name != nullptr ? name : "");
            }
        }
        std::vector<SqlValue> values;
        values.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) values.push_back(column_value(stmt, i));
        if (!on_row(Row(names, std::move(values)))) return;
    }
}

}  // namespace

// --- Database -------------------------------------------------------------------------------

const Pragmas& database_pragmas() {
    static const Pragmas pragmas{{"foreign_keys", "1"}};
    return pragmas;
}

void Database::init(std::string path, Pragmas pragmas) {
    close();
    path_ = std::move(path);
    pragmas_ = std::move(pragmas);
}

void Database::connect(bool reuse_if_open) {
    if (!path_) throw DatabaseError("The database is not bound to a file.");
    if (conn_) {
        if (reuse_if_open) return;
        throw DatabaseError("Connection already opened.");
    }
    auto conn = translating_sqlite_errors([&] {
        return std::make_unique<SQLite::Database>(*path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                  BUSY_TIMEOUT_MS);
    });
    for (const Pragma& pragma : pragmas_)
        translating_sqlite_errors([&] { conn->exec("PRAGMA " + pragma.name + " = " + pragma.value); });
    conn_ = std::move(conn);
}

bool Database::in_transaction() const {
    return conn_ && (depth_ > 0 || sqlite3_get_autocommit(conn_->getHandle()) == 0);
}

void Database::close() {
    if (!conn_) return;
    if (in_transaction()) throw DatabaseError("Attempting to close database while transaction is open.");
    statements_.clear();  // SQLite keeps a connection open while it has statements
    conn_.reset();
}

SQLite::Database& Database::connection() {
    if (!conn_) connect();
    return *conn_;
}

int Database::execute(std::string_view sql, const SqlParams& params) {
    SQLite::Database& conn = connection();
    run(conn, statements_, sql, params, [](Row&&) { return true; });
    return conn.getChanges();
}

std::int64_t Database::insert(std::string_view sql, const SqlParams& params) {
    SQLite::Database& conn = connection();
    run(conn, statements_, sql, params, [](Row&&) { return true; });
    return conn.getLastInsertRowid();
}

std::vector<Row> Database::fetch_all(std::string_view sql, const SqlParams& params) {
    std::vector<Row> rows;
    run(connection(), statements_, sql, params, [&](Row&& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

std::optional<Row> Database::fetch_one(std::string_view sql, const SqlParams& params) {
    std::optional<Row> first;
    run(connection(), statements_, sql, params, [&](Row&& row) {
        first.emplace(std::move(row));
        return false;
    });
    return first;
}

std::vector<ColumnInfo> Database::get_columns(std::string_view table) {
    std::vector<ColumnInfo> columns;
    for (const Row& row : fetch_all("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                    {std::string(table)})) {
        columns.push_back({static_cast<int>(row[0].as_int()), row[1].as_text(), row[2].as_text(),
                           row[3].as_int() != 0, row[4].as_optional_text(), static_cast<int>(row[5].as_int())});
    }
    return columns;
}

// --- Atomic ---------------------------------------------------------------------------------

Atomic::Atomic(Database& db) : db_(&db) {
    if (db.depth_ == 0) {
        // Every scope of the store writes. A deferred BEGIN would take the write lock only at the
        // first write, and a transaction that has read by then cannot wait for a writer of another
        // process: SQLite fails it at once instead of calling the busy handler. Taking the write
        // lock first lets it wait the busy time-out like every single statement.
        db.execute("BEGIN IMMEDIATE");
    } else {
        savepoint_ = "pw_savepoint_" + std::to_string(++db.savepoints_made_);
        db.execute("SAVEPOINT " + savepoint_);
    }
    ++db.depth_;
}

void Atomic::finish() {
    open_ = false;
    --db_->depth_;
}

void Atomic::commit() {
    if (!open_) return;
    if (savepoint_.empty())
        db_->execute("COMMIT");
    else
        db_->execute("RELEASE SAVEPOINT " + savepoint_);
    finish();
}

void Atomic::rollback() {
    if (!open_) return;
    // SQLite ends a transaction by itself after some errors (a full disk, an I/O error); there
    // is then nothing left to roll back, and trying would only raise a second error.
    const bool transaction_alive = !db_->is_closed() && sqlite3_get_autocommit(db_->conn_->getHandle()) == 0;
    finish();
    if (!transaction_alive) return;
    if (savepoint_.empty()) {
        db_->execute("ROLLBACK");
    } else {
        db_->execute("ROLLBACK TO SAVEPOINT " + savepoint_);
        db_->execute("RELEASE SAVEPOINT " + savepoint_);
    }
}

Atomic::~Atomic() {
    try {
        rollback();
    } catch (const std::exception& e) {
        logging::root()->warn("Could not roll back a transaction: {}", e.what());
    }
}

// --- the shared object and its binding ------------------------------------------------------

Database& database() {
    static Database shared;
    return shared;
}

namespace {
std::optional<fs::path> bound_database_path;
}

fs::path default_database_path() {
    return fs::absolute(platform::executable_dir() / "db.dat");
}

fs::path configure_database(const std::optional<fs::path>& path) {
    fs::path resolved = fs::weakly_canonical(fs::absolute(path ? *path : default_database_path()));
    fs::create_directories(resolved.parent_path());
    database().close();
    database().init(platform::path_to_utf8(resolved), database_pragmas());
    bound_database_path = resolved;
    return resolved;
}

fs::path get_database_path() {
    if (!bound_database_path) return configure_database();
    return *bound_database_path;
}

}  // namespace pagewell::store
