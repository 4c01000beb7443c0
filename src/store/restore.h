#pragma once

// Putting one of the automatic backups back in place of the live data.

#include <exception>
#include <filesystem>
#include <stdexcept>

namespace pagewell::store {

// The backup's data has replaced the live data, and a later step of the restore failed: bringing
// the schema up to date, removing the recovery drafts, or a listener of "restored". Every other
// error of restore_backup means the live data was left as it was. The text is the failed step's.
class RestoreIncompleteError : public std::runtime_error {
public:
    explicit RestoreIncompleteError(std::exception_ptr cause);

    // The error of the step that failed.
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::exception_ptr cause_;
};

// Replaces the live data with the backup's. The backup file is read whole into memory first, so
// the "before-restore" backup that the "before_restore" listener takes may delete that very file
// through its retention; then the copy, already migrated, replaces the live data in one step, the
// schema is prepared again (without a migration backup) and every recovery draft goes; "restored"
// is announced last.
// The copy in memory is checked before anything else happens: SQLite's quick_check must find it
// sound, it must have the tables "category" and "note" and a schema version this program knows,
// and once migrated (in memory) its tables, columns, indexes, triggers and views must be exactly
// the program's own; otherwise DatabaseError, for a foreign schema with the text "The backup file
// does not hold this program's notes: " and the first difference.
// A file that cannot be read as a database or fails that check, a failing "before-restore" backup
// or a failing copy leaves the live data and the backups unchanged; a failure after the data was
// replaced is RestoreIncompleteError.
void restore_backup(const std::filesystem::path& backup_path);

}  // namespace pagewell::store
