/*
 * Keeps compiled statements in a list ordered by last use, with a map from SQL text to list
 * position. Acquiring one finds or prepares it and hands out a lease, whose end resets the
 * statement for the next run. List and leases share ownership, so a statement is finalised when
 * the last of them lets go.
 */
#include "store/statement_cache.h"

#include "store/errors.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace pagewell::store {

namespace {

sqlite3_stmt* prepare(sqlite3* db, std::string_view sql, unsigned flags) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) throw DatabaseError("string or blob too big", SQLITE_TOOBIG, SQLITE_TOOBIG);
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw_sqlite_error(rc, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    }
    return statement;
}

}  // namespace

StatementCache::Entry::~Entry() { sqlite3_finalize(statement); }

StatementCache::Lease::Lease(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) { entry_->in_use = true; }

StatementCache::Lease::~Lease() {
    // The reset returns a failed step's code once more; the run has reported it already.
    sqlite3_reset(entry_->statement);
    sqlite3_clear_bindings(entry_->statement);
    entry_->in_use = false;
}

StatementCache::Lease StatementCache::acquire(sqlite3* db, std::string_view sql) {
    if (const auto found = index_.find(sql); found != index_.end()) {
        if (!(*found->second)->in_use) {
            // Splicing moves the node without invalidating its iterator, so the index needs no
            // update.
            order_.splice(order_.begin(), order_, found->second);
            return Lease(order_.front());
        }
        return Lease(std::make_shared<Entry>(sql, prepare(db, sql, 0)));
    }

    // Preparing comes before the list is touched: SQL that fails to compile throws and leaves the
    // cache as it was.
    auto entry = std::make_shared<Entry>(sql, prepare(db, sql, SQLITE_PREPARE_PERSISTENT));
    order_.push_front(entry);
    index_.emplace(entry->sql, order_.begin());
    if (order_.size() > capacity_) {
        // A statement still in a run stays alive through its lease and is finalised when that ends.
        index_.erase(order_.back()->sql);
        // The index entry has to go first, since its key views text that this may free.
        order_.pop_back();
    }
    return Lease(std::move(entry));
}

void StatementCache::clear() {
    index_.clear();
    order_.clear();
}

}  // namespace pagewell::store
