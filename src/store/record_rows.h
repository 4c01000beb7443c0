#pragma once

// Rows to records and back: loading a record takes a copy of its row, and a missing row is the
// not-found error of its record type. Writes are plain statements on database(); these helpers
// give them the values in the form the file keeps.

#include "store/database.h"
#include "store/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

// The stored form of a date-time: parsed text of one of the known forms, other text unchanged,
// NULL as none.
std::optional<StoredTime> stored_time_from(const SqlValue& value);
// What the store writes for a date-time: "%Y-%m-%d %H:%M:%S" with ".ffffff" only when there is
// a fraction; text that never parsed goes back as it was; none is NULL.
SqlValue stored_time_value(const std::optional<StoredTime>& time);

// A record from the columns a row has; fields whose column was not selected keep their defaults.
// A NULL content or kind reads as "" (a text note); a NULL parent_id of a directory as none.
Category category_from_row(const Row& row);
Note note_from_row(const Row& row);
Draft draft_from_row(const Row& row);

// Runs a query and loads every row as a record.
std::vector<Category> select_categories(std::string_view sql, const SqlParams& params = {});
std::vector<Note> select_notes(std::string_view sql, const SqlParams& params = {});
std::vector<Draft> select_drafts(std::string_view sql, const SqlParams& params = {});
// The same on a database other than the shared one (a restore checks its copy of a backup).
std::vector<Category> select_categories(Database& db, std::string_view sql, const SqlParams& params = {});
std::vector<Note> select_notes(Database& db, std::string_view sql, const SqlParams& params = {});

// Lookups by key: none when the row is missing ...
std::optional<Category> find_category_by_id(std::int64_t id);
std::optional<Category> find_category_by_id(Database& db, std::int64_t id);
std::optional<Note> find_note_by_id(std::int64_t id);
std::optional<Draft> find_draft_by_id(std::int64_t note_id);
// ... or the not-found error of the record type.
Category get_category_by_id(std::int64_t id);
Note get_note_by_id(std::int64_t id);
Draft get_draft_by_id(std::int64_t note_id);

}  // namespace pagewell::store
