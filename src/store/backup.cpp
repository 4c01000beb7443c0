#include "store/backup.h"

#include "logging/logging.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/errors.h"
#include "text/case.h"
#include "text/datetime.h"
#include "text/whitespace.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace pagewell::store {

namespace {

// All pages in one step: the source stays read-locked for the whole copy. In smaller steps every
// commit of another process on the source starts the copy again, and a busy peer can keep it
// from ever finishing.
constexpr int ALL_PAGES = -1;
constexpr auto BUSY_PAUSE = std::chrono::milliseconds(20);

// A backup is written under "~" + its name + ".part", a name that no listing takes for a backup,
// and renamed into place once it is complete and on the disk. SQLite keeps its rollback journal
// beside it while it writes.
constexpr std::string_view PART_PREFIX = "~";
constexpr std::string_view PART_SUFFIX = ".part";
constexpr std::string_view JOURNAL_SUFFIX = "-journal";

detail::BackupCopyHook& copy_hook() {
    static detail::BackupCopyHook hook;
    return hook;
}

bool is_reason_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// A file name's stem and suffix as the backups name them: the suffix starts at the last dot,
// unless that dot is the first or the last character of the name.
std::pair<std::string, std::string> stem_and_suffix(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::pair<std::string, std::string> database_stem_and_suffix() {
    return stem_and_suffix(platform::path_to_utf8(get_database_path().filename()));
}

[[noreturn]] void throw_backup_error(sqlite3* destination, int rc) {
    std::string message = sqlite3_errmsg(destination);
    if (sqlite3_errcode(destination) == SQLITE_OK) message = sqlite3_errstr(rc);
    throw_sqlite_error(rc, sqlite3_extended_errcode(destination), message);
}

fs::path journal_of(const fs::path& file) {
    fs::path journal = file;
    journal += platform::path_from_utf8(JOURNAL_SUFFIX);
    return journal;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec)
        logging::root()->warn("Could not remove the unfinished backup {}: {}", platform::path_to_utf8(path),
                              ec.message());
}

// The backup name inside a partial file's name ("~" + name + ".part"), or none.
std::optional<std::string> backup_name_of_part(std::string_view file_name) {
    if (!file_name.starts_with(PART_PREFIX) || !file_name.ends_with(PART_SUFFIX)) return std::nullopt;
    file_name.remove_prefix(PART_PREFIX.size());
    file_name.remove_suffix(PART_SUFFIX.size());
    return std::string(file_name);
}

// Partial copies of this database's backups that no backup is writing any more: a backup that
// was killed or lost its power leaves its partial file and journal behind, each up to the size
// of the database. They go before the new copy is made, so that their space is free for it. A
// running backup holds a claim on its partial file (in this process or any other), which keeps it
// out of reach. A leftover that cannot be removed is logged and left: it must not stop a backup.
void remove_abandoned_partials(const fs::path& folder, const std::string& stem, const std::string& suffix) {
    const auto ours = [&](std::string_view backup_name) { return is_backup_name(backup_name, stem, suffix); };
    std::vector<fs::path> parts;
    std::vector<std::pair<fs::path, fs::path>> journals;  // (journal, its partial file)
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = platform::path_to_utf8(it->path().filename());
        if (const auto backup_name = backup_name_of_part(name); backup_name && ours(*backup_name)) {
            parts.push_back(it->path());
        } else if (name.ends_with(JOURNAL_SUFFIX)) {
            const std::string part_name = name.substr(0, name.size() - JOURNAL_SUFFIX.size());
            const auto backup_name_of_journal = backup_name_of_part(part_name);
            if (backup_name_of_journal && ours(*backup_name_of_journal))
                journals.emplace_back(it->path(), folder / platform::path_from_utf8(part_name));
        }
    }
    for (const fs::path& part : parts) {
        try {
            const std::optional<platform::FileClaim> claim = platform::try_claim_file(part);
            if (!claim) continue;  // a backup still writes it, or it is gone already
            // Removed while claimed, so no new writer can come between.
            remove_quietly(journal_of(part));
            remove_quietly(part);
        } catch (const std::exception& e) {
            logging::root()->warn("Could not check the unfinished backup {}: {}", platform::path_to_utf8(part),
                                  e.what());
        }
    }
    // A journal whose partial file is gone: its writer renamed or removed that file before the
    // journal could go, and nothing will use it again.
    for (const auto& [journal, part] : journals) {
        std::error_code exists_ec;
        if (!fs::exists(part, exists_ec) && !exists_ec) remove_quietly(journal);
    }
}

// Writes the copy to `part` under a claim, forces it to the disk, and renames it to `path`; the
// rename is made durable too, so that a power cut cannot leave the backup's name without its
// contents. On failure the partial file and its journal go.
void write_backup_file(const fs::path& part, const fs::path& path) {
    platform::FileClaim claim = platform::create_claimed_file(part);
    try {
        {
            SQLite::Database& source = database().connection();
            auto destination = translating_sqlite_errors([&] {
                return SQLite::Database(platform::path_to_utf8(part), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
            });
            copy_database(source, destination);
        }  // closed before the claim goes: see FileClaim
        platform::flush_file_to_disk(part);
        platform::rename_durably(part, path);
    } catch (...) {
        remove_quietly(journal_of(part));
        remove_quietly(part);
        throw;
    }
}

// Keeps the newest MAX_BACKUPS, the one just written always among them: a clock set back would
// otherwise give it the oldest name and delete it while the change it guards goes ahead.
void prune_backups(const fs::path& just_written) {
    std::vector<fs::path> others;
    for (fs::path& p : _backup_files())
        if (p.filename() != just_written.filename()) others.push_back(std::move(p));
    const std::size_t keep = MAX_BACKUPS - 1;
    if (others.size() <= keep) return;
    const std::size_t excess = others.size() - keep;
    for (std::size_t i = 0; i < excess; ++i) {
        std::error_code ec;
        fs::remove(others[i], ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("Could not delete an old backup", others[i], ec);
    }
}

// A stamp "YYYYMMDD-HHMMSS" (digits already checked) as a date-time, or none when it names no real
// day or time of day.
std::optional<text::DateTime> read_backup_stamp(const std::string& stamp) {
    const auto number = [&](std::size_t pos, std::size_t len) { return std::stoi(stamp.substr(pos, len)); };
    text::DateTime t;
    t.year = number(0, 4);
    t.month = number(4, 2);
    t.day = number(6, 2);
    t.hour = number(9, 2);
    t.minute = number(11, 2);
    t.second = number(13, 2);
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1) return std::nullopt;
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = month_days[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day > days || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

}  // namespace

void detail::set_backup_copy_hook(BackupCopyHook hook) {
    copy_hook() = std::move(hook);
}

std::string safe_backup_reason(std::string_view reason) {
    const std::string lowered = text::lower(text::strip(reason));
    std::string safe;
    bool in_run = false;
    // Bytes of a multi-byte character are all outside the allowed set, so a run of bytes is a
    // run of characters.
    for (unsigned char c : lowered) {
        if (is_reason_char(c)) {
            safe += static_cast<char>(c);
            in_run = false;
        } else if (!in_run) {
            safe += '-';
            in_run = true;
        }
    }
    const auto first = safe.find_first_not_of('-');
    if (first == std::string::npos) return "backup";
    const auto last = safe.find_last_not_of('-');
    return safe.substr(first, last - first + 1);
}

fs::path backups_folder() {
    return get_database_path().parent_path() / "backups";
}

bool is_backup_name(std::string_view file_name, std::string_view stem, std::string_view suffix) {
    const std::string name = text::lower(file_name);
    const std::string prefix = text::lower(stem) + "-";
    const std::string tail = text::lower(suffix);
    if (name.size() < prefix.size() + 1 + tail.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const char digit = name[prefix.size()];
    if (digit < '0' || digit > '9') return false;
    return name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<fs::path> _backup_files() {
    const fs::path folder = backups_folder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    const auto [stem, suffix] = database_stem_and_suffix();

    std::vector<std::pair<std::string, fs::path>> found;  // (sort key, path)
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec)) continue;
        const std::string name = platform::path_to_utf8(entry.path().filename());
        if (is_backup_name(name, stem, suffix)) found.emplace_back(text::lower(name), entry.path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.filename() < b.second.filename();
    });
    std::vector<fs::path> paths;
    for (auto& [key, path] : found) paths.push_back(std::move(path));
    return paths;
}

void copy_database(SQLite::Database& source, SQLite::Database& destination) {
    sqlite3* dest = destination.getHandle();
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source.getHandle(), "main");
    if (!backup) throw_backup_error(dest, sqlite3_errcode(dest));

    struct Finish {
        sqlite3_backup* backup;
        ~Finish() {
            if (backup) sqlite3_backup_finish(backup);
        }
    } finish{backup};

    if (const auto& hook = copy_hook()) hook();

    // A step that finds a database locked has waited for it already through that connection's
    // busy handler; the whole copy still waits no longer than one busy time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
    for (;;) {
        const int rc = sqlite3_backup_step(backup, ALL_PAGES);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) continue;  // pages left, which a step of all pages never leaves
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(BUSY_PAUSE);
            continue;
        }
        finish.backup = nullptr;
        sqlite3_backup_finish(backup);
        throw_backup_error(dest, rc);
    }
    finish.backup = nullptr;
    if (const int rc = sqlite3_backup_finish(backup); rc != SQLITE_OK) throw_backup_error(dest, rc);
}

std::optional<fs::path> create_backup(std::string_view reason) {
    const fs::path db_path = get_database_path();
    std::error_code ec;
    if (!fs::exists(db_path, ec)) return std::nullopt;

    const fs::path folder = backups_folder();
    fs::create_directories(folder);

    const auto [stem, suffix] = database_stem_and_suffix();
    remove_abandoned_partials(folder, stem, suffix);

    const std::string stamp = text::format_datetime(platform::now_local(), "%Y%m%d-%H%M%S-%f");
    const std::string name = stem + "-" + stamp + "-" + safe_backup_reason(reason) + suffix;
    const fs::path path = folder / platform::path_from_utf8(name);
    const fs::path part = folder / platform::path_from_utf8(std::string(PART_PREFIX) + name + std::string(PART_SUFFIX));

    write_backup_file(part, path);
    prune_backups(path);
    return path;
}

std::vector<BackupEntry> list_backups() {
    // Group 1 the stamp, group 2 the reason; the microseconds between them are not shown.
    static const std::regex backup_name(R"(-(\d{8}-\d{6})-\d{6}-(.+)$)");
    std::vector<fs::path> files = _backup_files();
    std::reverse(files.begin(), files.end());

    std::vector<BackupEntry> entries;
    for (fs::path& path : files) {
        const std::string stem = stem_and_suffix(platform::path_to_utf8(path.filename())).first;
        std::smatch match;
        if (!std::regex_search(stem, match, backup_name)) continue;
        const auto stamp = read_backup_stamp(match[1].str());
        if (!stamp) {
            logging::root()->warn("Backup file with an invalid time stamp left out of the list: {}",
                                  platform::path_to_utf8(path));
            continue;
        }
        std::string reason = match[2].str();
        std::replace(reason.begin(), reason.end(), '-', ' ');
        entries.push_back({std::move(path), text::format_datetime(*stamp, "%d/%m/%Y %H:%M:%S") + " - " + reason});
    }
    return entries;
}

}  // namespace pagewell::store
