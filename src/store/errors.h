#pragma once

// The store's errors. Callers catch them by type: the clipboard paste tells a name clash
// (IntegrityError) from every other failure, and the window shows each error's text.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/Exception.h>

namespace pagewell::store {

// Any failure SQLite reports; the text is SQLite's own message.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = -1, int extended_code = -1)
        : std::runtime_error(message), code_(code), extended_code_(extended_code) {}

    int code() const noexcept { return code_; }                    // SQLite's primary result code
    int extended_code() const noexcept { return extended_code_; }  // or -1 when it did not come from SQLite

private:
    int code_;
    int extended_code_;
};

// A constraint refused the change: a unique index, a NOT NULL column or a foreign key.
class IntegrityError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A lookup by id found no row. Each record type has its own kind.
class DoesNotExist : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CategoryDoesNotExist : public DoesNotExist {
public:
    explicit CategoryDoesNotExist(std::int64_t id);
};

class NoteDoesNotExist : public DoesNotExist {
public:
    explicit NoteDoesNotExist(std::int64_t id);
};

class DraftDoesNotExist : public DoesNotExist {
public:
    explicit DraftDoesNotExist(std::int64_t note_id);
};

// The one place where SQLite's errors become ours: constraint failures (the whole
// SQLITE_CONSTRAINT family) are IntegrityError, everything else DatabaseError.
[[noreturn]] void throw_sqlite_error(int code, int extended_code, const std::string& message);
[[noreturn]] void throw_translated(const SQLite::Exception& e);

// Runs `fn`, turning any SQLiteCpp exception it throws into the store's errors.
template <class Fn>
decltype(auto) translating_sqlite_errors(Fn&& fn) {
    try {
        return fn();
    } catch (const SQLite::Exception& e) {
        throw_translated(e);
    }
}

}  // namespace pagewell::store
