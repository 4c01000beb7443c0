#pragma once

// Prepared statements of one connection, kept by their SQL text, so a statement that runs again
// and again (an import's inserts and name checks, an export's reads of one note after another) is
// parsed once instead of on every run. At most a fixed number are kept, the least recently used
// going first, so SQL built with a varying number of placeholders cannot grow the cache without
// end.
//
// A kept statement holds no lock between runs: it is reset, with its bindings cleared, as soon as
// its run ends. SQLite prepares a kept statement again by itself after a schema change. The
// connection must outlive the cache's statements: clear() before closing it.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace pagewell::store {

class StatementCache {
    struct Entry {
        Entry(std::string_view sql_, sqlite3_stmt* statement_) : sql(sql_), statement(statement_) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();

        std::string sql;
        sqlite3_stmt* statement;  // null for a text without a statement (only blanks or comments)
        bool in_use = false;
    };

public:
    // One run of a statement. Ending it resets the statement and clears its bindings, whether
    // the run stepped to its end, stopped early or failed.
    class Lease {
    public:
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        sqlite3_stmt* get() const { return entry_->statement; }

    private:
        friend class StatementCache;
        explicit Lease(std::shared_ptr<Entry> entry);
        std::shared_ptr<Entry> entry_;
    };

    explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement for `sql` on `db`, prepared now unless it is kept. A statement already in a
    // run (a nested use of the same SQL) is not shared: that run gets a fresh one of its own,
    // which is not kept. A text that does not compile throws the store's error with SQLite's
    // message.
    Lease acquire(sqlite3* db, std::string_view sql);

    // Finalises every kept statement.
    void clear();

    std::size_t size() const { return order_.size(); }

private:
    struct SqlHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Order = std::list<std::shared_ptr<Entry>>;  // most recently used first

    std::size_t capacity_;
    Order order_;
    std::unordered_map<std::string_view, Order::iterator, SqlHash, std::equal_to<>> index_;  // keys view Entry::sql
};

}  // namespace pagewell::store
