#pragma once

// Name rules shared by notes and directories. Within one directory a name is identified by its
// key, SQLite's lower(trim(name)) (spaces trimmed, A-Z lowered); the unique indexes refuse a second
// name with the same key.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pagewell::store {

// The name without white space at either end; characters inside stay as they are.
std::string normalize_name(std::string_view name);

// Whether a note of that directory already has the name, the note `exclude_id` not counting.
bool check_note_exists(std::string_view name, std::int64_t category_id,
                       std::optional<std::int64_t> exclude_id = std::nullopt);

// Whether a directory under that parent already has the name; an absent parent matches only the
// root's empty parent.
bool check_category_exists(std::string_view name, std::optional<std::int64_t> parent_id,
                           std::optional<std::int64_t> exclude_id = std::nullopt);

// The name itself when `exists` says it is free, else name + " (n)" for the first free n from 2.
using NameTakenTest = std::function<bool(const std::string& candidate)>;
std::string _unique_name(const std::string& name, const NameTakenTest& exists);

// _unique_name for one place (a directory, a folder being written) that is given many names while
// names there are only ever added, never freed: it remembers, for each name asked about, the last
// number it found free, and the next time that name is asked about the count goes on from there.
// Every number below it was taken then and still is, so the names given are exactly those of
// _unique_name, and a thousand copies of one name cost a thousand tests instead of half a million.
// Give each place, and each kind of test (a folder's files of one extension), a numbering of its own.
//
// Names that the test takes for one ("Plan" and "PLAN" in a directory) share their count through
// their key: two names of one key must be taken alike with any " (n)" after them. Without a key
// each spelling counts on its own, which is exact for any test but pays again for every spelling.
class NameNumbering {
public:
    using Key = std::function<std::string(const std::string& name)>;

    NameNumbering() = default;
    explicit NameNumbering(Key key) : key_(std::move(key)) {}

    // For names tested as check_note_exists, check_category_exists and DirectoryNames test them.
    static NameNumbering of_stored_names();

    std::string unique(const std::string& name, const NameTakenTest& exists);

private:
    Key key_;
    std::unordered_map<std::string, std::int64_t> next_;  // key -> the number to try first
};

// The names of one directory's notes, or of one directory's subdirectories, read once, for a
// caller that makes many records there inside one write transaction (no other writer can change
// them meanwhile). taken() answers as check_note_exists or check_category_exists would, from
// memory; add() learns a name the caller has just stored there, and unique() gives a free name
// there as _unique_name would.
class DirectoryNames {
public:
    static DirectoryNames of_notes(std::int64_t category_id);
    // An absent parent reads the root's level.
    static DirectoryNames of_subdirectories(std::optional<std::int64_t> parent_id);

    bool taken(std::string_view name) const;
    void add(std::string_view stored_name);
    std::string unique(const std::string& name);

private:
    std::unordered_set<std::string> keys_;  // lower(trim(name)) as SQLite computes it
    NameNumbering numbering_ = NameNumbering::of_stored_names();
};

}  // namespace pagewell::store
