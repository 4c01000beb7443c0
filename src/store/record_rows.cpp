/*
 * Loads database rows into Category, Note and Draft values and converts date-times between their
 * stored text and StoredTime. The select functions and key lookups run SQL and hand each row to
 * the matching loader; the get functions wrap a lookup and throw when it finds nothing. Overloads
 * without a Database argument work on the shared database(), so code holding another connection
 * must pass it along. Loaders look columns up by name, so the column order of a SELECT does not
 * matter.
 */
#include "store/record_rows.h"

#include "text/datetime.h"

namespace pagewell::store {

std::optional<StoredTime> stored_time_from(const SqlValue& value) {
    if (value.is_null()) return std::nullopt;
    std::string text = value.as_text();
    // The text is moved from only after parsing has failed, so an unknown form reaches the record
    // unaltered and stored_time_value can write it back the same.
    if (auto parsed = text::parse_stored_datetime(text)) return StoredTime(*parsed);
    return StoredTime(std::move(text));
}

SqlValue stored_time_value(const std::optional<StoredTime>& time) {
    if (!time) return SqlValue();
    if (auto* dt = std::get_if<text::DateTime>(&*time)) return SqlValue(text::format_stored_datetime(*dt));
    // The variant has just two alternatives, so once get_if has ruled out DateTime the string must
    // be there.
    return SqlValue(std::get<std::string>(*time));
}

Category category_from_row(const Row& row) {
    Category c;
    if (auto* v = row.find("id")) c.id = v->as_int();
    if (auto* v = row.find("name")) c.name = v->as_text();
    if (auto* v = row.find("parent_id")) c.parent_id = v->as_optional_int();
    return c;
}

// A narrow SELECT is enough: the orphan query of the integrity check names only id, name and
// parent_id, and its notes come back with empty content and no times. An empty field therefore
// does not prove that the stored one is empty.
Note note_from_row(const Row& row) {
    Note n;
    if (auto* v = row.find("id")) n.id = v->as_int();
    if (auto* v = row.find("content")) n.content = v->as_text();
    if (auto* v = row.find("name")) n.name = v->as_text();
    if (auto* v = row.find("parent_id")) n.parent_id = v->as_int();
    if (auto* v = row.find("created_at")) n.created_at = stored_time_from(*v);
    if (auto* v = row.find("modified_at")) n.modified_at = stored_time_from(*v);
    if (auto* v = row.find("kind")) n.kind = v->as_text();
    return n;
}

Draft draft_from_row(const Row& row) {
    Draft d;
    if (auto* v = row.find("note_id")) d.note_id = v->as_int();
    if (auto* v = row.find("content")) d.content = v->as_text();
    return d;
}

namespace {

// Record appears only in the return type and cannot be deduced, so callers name it. Records keep
// the order of the query's rows, and no rows give an empty vector.
template <class Record, class Load>
std::vector<Record> select_records(Database& db, std::string_view sql, const SqlParams& params, Load load) {
    std::vector<Record> records;
    for (const Row& row : db.fetch_all(sql, params)) records.push_back(load(row));
    return records;
}

}  // namespace

std::vector<Category> select_categories(std::string_view sql, const SqlParams& params) {
    return select_categories(database(), sql, params);
}

std::vector<Category> select_categories(Database& db, std::string_view sql, const SqlParams& params) {
    return select_records<Category>(db, sql, params, category_from_row);
}

std::vector<Note> select_notes(std::string_view sql, const SqlParams& params) {
    return select_notes(database(), sql, params);
}

std::vector<Note> select_notes(Database& db, std::string_view sql, const SqlParams& params) {
    return select_records<Note>(db, sql, params, note_from_row);
}

std::vector<Draft> select_drafts(std::string_view sql, const SqlParams& params) {
    return select_records<Draft>(database(), sql, params, draft_from_row);
}

std::optional<Category> find_category_by_id(std::int64_t id) { return find_category_by_id(database(), id); }

std::optional<Category> find_category_by_id(Database& db, std::int64_t id) {
    // The id is the primary key, so at most one row can match.
    auto row = db.fetch_one(
        R"(SELECT "id", "name", "parent_id" FROM "category" WHERE "id" = ? LIMIT 1)", {id});
    if (!row) return std::nullopt;
    return category_from_row(*row);
}

std::optional<Note> find_note_by_id(std::int64_t id) {
    auto row = database().fetch_one(
        R"(SELECT "id", "content", "name", "parent_id", "created_at", "modified_at", "kind" FROM "note" WHERE "id" = ? LIMIT 1)",
        {id});
    if (!row) return std::nullopt;
    return note_from_row(*row);
}

std::optional<Draft> find_draft_by_id(std::int64_t note_id) {
    auto row = database().fetch_one(R"(SELECT "note_id", "content" FROM "draft" WHERE "note_id" = ? LIMIT 1)",
                                    {note_id});
    if (!row) return std::nullopt;
    return draft_from_row(*row);
}

// Turns the empty result of the lookup into an exception, so callers need no test of their own.
Category get_category_by_id(std::int64_t id) {
    if (auto c = find_category_by_id(id)) return *c;
    throw CategoryDoesNotExist(id);
}

Note get_note_by_id(std::int64_t id) {
    if (auto n = find_note_by_id(id)) return *n;
    throw NoteDoesNotExist(id);
}

Draft get_draft_by_id(std::int64_t note_id) {
    if (auto d = find_draft_by_id(note_id)) return *d;
    throw DraftDoesNotExist(note_id);
}

}  // namespace pagewell::store
