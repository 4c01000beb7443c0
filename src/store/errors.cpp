#include "store/errors.h"

#include <sqlite3.h>

namespace pagewell::store {

// The window shows these after its own "Could not ...: ", so they speak of what the user sees.
CategoryDoesNotExist::CategoryDoesNotExist(std::int64_t id)
    : DoesNotExist("Directory " + std::to_string(id) + " does not exist.") {}

NoteDoesNotExist::NoteDoesNotExist(std::int64_t id)
    : DoesNotExist("Note " + std::to_string(id) + " does not exist.") {}

DraftDoesNotExist::DraftDoesNotExist(std::int64_t note_id)
    : DoesNotExist("The recovery draft of note " + std::to_string(note_id) + " does not exist.") {}

void throw_sqlite_error(int code, int extended_code, const std::string& message) {
    // The primary code is the low byte of an extended one; either may reach us.
    if ((code & 0xff) == SQLITE_CONSTRAINT || (extended_code & 0xff) == SQLITE_CONSTRAINT)
        throw IntegrityError(message, SQLITE_CONSTRAINT, extended_code);
    throw DatabaseError(message, code < 0 ? code : (code & 0xff), extended_code);
}

void throw_translated(const SQLite::Exception& e) {
    throw_sqlite_error(e.getErrorCode(), e.getExtendedErrorCode(), e.what());
}

}  // namespace pagewell::store
