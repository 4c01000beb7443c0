#pragma once

// Automatic backups: whole copies of the database, taken through SQLite's online backup before
// a change that loses data, kept in the folder "backups" beside the database file.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

inline constexpr int MAX_BACKUPS = 20;

// Copies the live database into a new backup named stem-YYYYMMDD-HHMMSS-ffffff-reason.suffix
// (local time) and keeps the newest MAX_BACKUPS of this database. Returns the new file, or none
// when the database file does not exist. The copy is written under "~" + name + ".part", a name
// no listing picks up, and renamed into place only once it is complete and on the disk. Partial
// files of this database that no running backup writes (left by a backup that was killed) are
// removed first, with their journals.
std::optional<std::filesystem::path> create_backup(std::string_view reason);

// The reason as it stands in a file name: trimmed, lower-cased, every run of characters other
// than A-Z a-z 0-9 _ . - made one "-", outer "-" removed; "backup" when nothing is left.
std::string safe_backup_reason(std::string_view reason);

// The folder "backups" beside the database file.
std::filesystem::path backups_folder();

// Whether a file name is a backup of the database with this stem and suffix: the stem, "-", a
// digit, anything, the suffix; letter case ignored.
bool is_backup_name(std::string_view file_name, std::string_view stem, std::string_view suffix);

// This database's backups, oldest first (by name, letter case ignored). A missing folder gives
// none.
std::vector<std::filesystem::path> _backup_files();

// A backup as the restore list shows it.
struct BackupEntry {
    std::filesystem::path path;
    std::string label;  // "18/10/2026 14:02:33 - delete note 12"
};

// This database's backups that read as stem-stamp-reason, newest first, each with its label: the
// stamp as "%d/%m/%Y %H:%M:%S", " - ", the reason with every "-" made a blank. A file whose name
// does not read that way is left out (it still counts for the retention), and so is one whose
// stamp is no real date and time, with a warning in the log: one stray file must not hide every
// other backup from the user.
std::vector<BackupEntry> list_backups();

// Copies the whole of `source`'s main database over `destination`'s main database with SQLite's
// online backup, in one step so that commits of other processes cannot make it start again;
// a busy source or destination is waited out up to the busy time-out.
void copy_database(SQLite::Database& source, SQLite::Database& destination);

namespace detail {
// Test seam: called by every copy just before its pages are copied (a backup's partial file
// exists and is claimed then); an error it throws fails the copy. An empty function removes it.
using BackupCopyHook = std::function<void()>;
void set_backup_copy_hook(BackupCopyHook hook);
}  // namespace detail

}  // namespace pagewell::store
