#include "store/names.h"

#include "store/database.h"
#include "text/case.h"
#include "text/whitespace.h"

namespace pagewell::store {

namespace {

// The stored key is compared with the candidate lowered over all of Unicode (what a user means by
// "the same name") and with the candidate's key as SQLite computes it (what the unique index
// refuses). The second keeps the test from passing a name that the index would then reject:
// "Über" stored has the key "Über", which the full lowering "über" alone never meets.
constexpr const char* NOTE_NAME_TAKEN =
    R"(SELECT 1 FROM "note" WHERE "parent_id" = ? AND (lower(trim("name")) = ? OR lower(trim("name")) = lower(trim(?))) LIMIT 1)";
constexpr const char* NOTE_NAME_TAKEN_EXCLUDING =
    R"(SELECT 1 FROM "note" WHERE "parent_id" = ? AND (lower(trim("name")) = ? OR lower(trim("name")) = lower(trim(?))) AND "id" != ? LIMIT 1)";
// "IS" so that an absent parent matches the root's empty one.
constexpr const char* CATEGORY_NAME_TAKEN =
    R"(SELECT 1 FROM "category" WHERE "parent_id" IS ? AND (lower(trim("name")) = ? OR lower(trim("name")) = lower(trim(?))) LIMIT 1)";
constexpr const char* CATEGORY_NAME_TAKEN_EXCLUDING =
    R"(SELECT 1 FROM "category" WHERE "parent_id" IS ? AND (lower(trim("name")) = ? OR lower(trim("name")) = lower(trim(?))) AND "id" != ? LIMIT 1)";

constexpr const char* NOTE_NAME_KEYS = R"(SELECT lower(trim("name")) FROM "note" WHERE "parent_id" = ?)";
constexpr const char* CATEGORY_NAME_KEYS = R"(SELECT lower(trim("name")) FROM "category" WHERE "parent_id" IS ?)";

enum class NameTable { note, category };

// SQLite's lower(trim(name)) without asking SQLite: trim() takes only spaces off, lower() folds
// only A to Z.
std::string sql_name_key(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = name.find_last_not_of(' ');
    return text::ascii_lower(name.substr(first, last - first + 1));
}

// Two names of one key are taken alike with any number after them. The tests read the candidate
// stripped of white space and then lowered over Unicode, and as SQLite lowers and trims it. " (n)"
// after a name keeps its leading blanks where they were, ends any final sigma's context at the
// blank, and leaves nothing for trim() to take at the end.
std::string stored_name_key(const std::string& name) {
    const std::string stem = text::lstrip(name);
    if (stem.empty()) return {};  // every candidate of a blank name is "(n)" once stripped
    std::string key = text::lower(stem + " (");
    key += '\0';
    key += text::ascii_lower(stem);
    return key;
}

bool name_taken(NameTable table, std::string_view name, SqlValue parent, std::optional<std::int64_t> exclude_id) {
    const std::string normalized = normalize_name(name);
    SqlParams params{std::move(parent), text::lower(normalized), normalized};
    const char* sql = nullptr;
    if (exclude_id) {
        params.emplace_back(*exclude_id);
        sql = table == NameTable::note ? NOTE_NAME_TAKEN_EXCLUDING : CATEGORY_NAME_TAKEN_EXCLUDING;
    } else {
        sql = table == NameTable::note ? NOTE_NAME_TAKEN : CATEGORY_NAME_TAKEN;
    }
    return database().fetch_one(sql, params).has_value();
}

}  // namespace

std::string normalize_name(std::string_view name) { return text::strip(name); }

bool check_note_exists(std::string_view name, std::int64_t category_id, std::optional<std::int64_t> exclude_id) {
    return name_taken(NameTable::note, name, SqlValue(category_id), exclude_id);
}

bool check_category_exists(std::string_view name, std::optional<std::int64_t> parent_id,
                           std::optional<std::int64_t> exclude_id) {
    return name_taken(NameTable::category, name, SqlValue(parent_id), exclude_id);
}

DirectoryNames DirectoryNames::of_notes(std::int64_t category_id) {
    DirectoryNames names;
    for (const Row& row : database().fetch_all(NOTE_NAME_KEYS, {category_id}))
        if (!row[0].is_null()) names.keys_.insert(row[0].as_text());
    return names;
}

DirectoryNames DirectoryNames::of_subdirectories(std::optional<std::int64_t> parent_id) {
    DirectoryNames names;
    SqlParams params;
    params.emplace_back(parent_id);
    for (const Row& row : database().fetch_all(CATEGORY_NAME_KEYS, params))
        if (!row[0].is_null()) names.keys_.insert(row[0].as_text());
    return names;
}

// The same two keys as the statements of name_taken.
bool DirectoryNames::taken(std::string_view name) const {
    const std::string normalized = normalize_name(name);
    return keys_.contains(text::lower(normalized)) || keys_.contains(sql_name_key(normalized));
}

void DirectoryNames::add(std::string_view stored_name) { keys_.insert(sql_name_key(stored_name)); }

std::string DirectoryNames::unique(const std::string& name) {
    return numbering_.unique(name, [this](const std::string& candidate) { return taken(candidate); });
}

std::string _unique_name(const std::string& name, const NameTakenTest& exists) {
    return NameNumbering().unique(name, exists);
}

NameNumbering NameNumbering::of_stored_names() { return NameNumbering(stored_name_key); }

std::string NameNumbering::unique(const std::string& name, const NameTakenTest& exists) {
    if (!exists(name)) return name;
    std::int64_t& next = next_.try_emplace(key_ ? key_(name) : name, 2).first->second;
    for (std::int64_t n = next;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!exists(candidate)) {
            // Tried first next time: the caller may not have stored it after all.
            next = n;
            return candidate;
        }
    }
}

}  // namespace pagewell::store
