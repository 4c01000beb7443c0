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

// Large enough that a usual database goes in one or two steps; a busy source is waited out
// between steps.
constexpr int PAGES_PER_STEP = 256;
constexpr auto BUSY_PAUSE = std::chrono::milliseconds(100);

detail::BackupStepHook& step_hook() {
    static detail::BackupStepHook hook;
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

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec)
        logging::root()->warn("Could not remove the unfinished backup {}: {}", platform::path_to_utf8(path),
                                 ec.message());
}

// The copy goes to `part` and is closed before anything renames it; on failure `part` goes.
void write_copy(const fs::path& part) {
    try {
        SQLite::Database& source = database().connection();
        auto destination = translating_sqlite_errors([&] {
            return SQLite::Database(platform::path_to_utf8(part), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                    BUSY_TIMEOUT_MS);
        });
        copy_database(source, destination);
    } catch (...) {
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

void detail::set_backup_step_hook(BackupStepHook hook) {
    step_hook() = std::move(hook);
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

    auto waited = std::chrono::milliseconds(0);
    for (;;) {
        const int rc = sqlite3_backup_step(backup, PAGES_PER_STEP);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) {
            if (const auto& hook = step_hook())
                hook(sqlite3_backup_remaining(backup), sqlite3_backup_pagecount(backup));
            continue;
        }
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < std::chrono::milliseconds(BUSY_TIMEOUT_MS)) {
            std::this_thread::sleep_for(BUSY_PAUSE);
            waited += BUSY_PAUSE;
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
    const std::string stamp = text::format_datetime(platform::now_local(), "%Y%m%d-%H%M%S-%f");
    const std::string name = stem + "-" + stamp + "-" + safe_backup_reason(reason) + suffix;
    const fs::path path = folder / platform::path_from_utf8(name);
    // Starts with "~", so it can never look like a backup of any database.
    const fs::path part = folder / platform::path_from_utf8("~" + name + ".part");

    write_copy(part);
    try {
        fs::rename(part, path);
    } catch (...) {
        remove_quietly(part);
        throw;
    }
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
