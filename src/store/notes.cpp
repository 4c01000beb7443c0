#include "store/notes.h"

#include "store/database.h"
#include "store/events.h"
#include "store/names.h"
#include "store/record_rows.h"

#include <optional>

namespace pagewell::store {

namespace {

constexpr const char* SELECT_NOTE_BY_ID =
    R"(SELECT "id", "content", "name", "parent_id", "created_at", "modified_at", "kind" FROM "note" WHERE "id" = ?)";
constexpr const char* SELECT_NOTES_OF_CATEGORY =
    R"(SELECT "id", "content", "name", "parent_id", "created_at", "modified_at", "kind" FROM "note" WHERE "parent_id" = ? ORDER BY lower("name"), "name")";
constexpr const char* SELECT_NOTES_OF_CATEGORY_WITHOUT_CONTENT =
    R"(SELECT "id", "name", "parent_id", "created_at", "modified_at", "kind" FROM "note" WHERE "parent_id" = ? ORDER BY lower("name"), "name")";
constexpr const char* SELECT_NOTE_CONTENT = R"(SELECT "content" FROM "note" WHERE "id" = ?)";
constexpr const char* SELECT_NOTES_BY_IDS_PREFIX =
    R"(SELECT "id", "content", "name", "parent_id", "created_at", "modified_at", "kind" FROM "note" WHERE "id" IN ()";
constexpr const char* SELECT_NOTES_BY_IDS_SUFFIX = R"() ORDER BY "id")";
constexpr const char* INSERT_NOTE = R"(INSERT INTO "note" ("content", "name", "parent_id", "kind") VALUES (?, ?, ?, ?))";
// The copy takes the source row's content and kind as stored: a NULL content stays NULL.
constexpr const char* INSERT_COPY_OF_NOTE =
    R"(INSERT INTO "note" ("content", "name", "parent_id", "kind") SELECT "content", ?, ?, "kind" FROM "note" WHERE "id" = ?)";
constexpr const char* UPDATE_NOTE =
    R"(UPDATE "note" SET "content" = ?, "name" = ?, "parent_id" = ?, "created_at" = ?, "modified_at" = ?, "kind" = ? WHERE "id" = ?)";
constexpr const char* NOTE_EXISTS = R"(SELECT 1 FROM "note" WHERE "id" = ? LIMIT 1)";
constexpr const char* DELETE_NOTE = R"(DELETE FROM "note" WHERE "id" = ?)";
constexpr const char* MOVE_NOTES_PREFIX = R"(UPDATE "note" SET "parent_id" = ? WHERE "id" IN ()";
constexpr const char* MOVE_NOTES_SUFFIX = ")";

// "?, ?, ..." for n bound values; the SQL text holds only placeholders, never the ids.
std::string placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

// An empty kind is a text note, stored as NULL.
SqlValue kind_column(std::string_view kind) { return kind.empty() ? SqlValue() : SqlValue(kind); }

EventValue kind_event_value(std::string_view kind) {
    return kind.empty() ? EventValue(std::monostate{}) : EventValue(std::string(kind));
}

// A note as loaded, with the raw values of the columns that the record flattens (a NULL content
// or kind reads as ""), so that writing it back leaves them as they were.
struct LoadedNote {
    Note note;
    SqlValue content;
    SqlValue kind;
};

LoadedNote load_note(std::int64_t note_id) {
    std::optional<Row> row = database().fetch_one(SELECT_NOTE_BY_ID, {note_id});
    if (!row) throw NoteDoesNotExist(note_id);
    return {note_from_row(*row), row->at("content"), row->at("kind")};
}

// Writes every column of the loaded record back; the update trigger stamps modified_at when the
// name or the content really changed.
void write_back(const LoadedNote& loaded) {
    const Note& n = loaded.note;
    database().execute(UPDATE_NOTE, {loaded.content, n.name, n.parent_id, stored_time_value(n.created_at),
                                     stored_time_value(n.modified_at), loaded.kind, n.id});
}

SqlParams ids_params(const std::vector<std::int64_t>& ids) {
    SqlParams params;
    params.reserve(ids.size() + 1);
    for (std::int64_t id : ids) params.emplace_back(id);
    return params;
}

}  // namespace

Note create_note(std::string_view name, const std::string& content, std::int64_t parent_id, std::string_view kind) {
    const std::string normalized = normalize_name(name);
    hooks().emit(events::BEFORE_NOTE_CREATE, {{"name", normalized},
                                              {"content", content},
                                              {"parent_id", parent_id},
                                              {"kind", kind_event_value(kind)}});
    Note note;
    note.content = content;
    note.name = normalized;
    note.parent_id = parent_id;
    note.kind = std::string(kind);
    // No times: the insert trigger stamps both.
    note.id = database().insert(INSERT_NOTE, {content, normalized, parent_id, kind_column(kind)});
    hooks().emit(events::NOTE_CREATED, {{"note", note}});
    return note;
}

Note get_note(std::int64_t note_id) { return load_note(note_id).note; }

std::vector<Note> get_notes_by_category(std::int64_t category_id) {
    return select_notes(SELECT_NOTES_OF_CATEGORY, {category_id});
}

std::vector<Note> get_notes_without_content_by_category(std::int64_t category_id) {
    return select_notes(SELECT_NOTES_OF_CATEGORY_WITHOUT_CONTENT, {category_id});
}

std::string get_note_content(std::int64_t note_id) {
    std::optional<Row> row = database().fetch_one(SELECT_NOTE_CONTENT, {note_id});
    if (!row) throw NoteDoesNotExist(note_id);
    return std::move(*row).take(0).take_text();
}

std::vector<Note> get_notes_by_ids(const std::vector<std::int64_t>& note_ids) {
    if (note_ids.empty()) return {};
    const std::string sql =
        std::string(SELECT_NOTES_BY_IDS_PREFIX) + placeholders(note_ids.size()) + SELECT_NOTES_BY_IDS_SUFFIX;
    return select_notes(sql, ids_params(note_ids));
}

Note update_note_content(std::int64_t note_id, const std::string& content) {
    hooks().emit(events::BEFORE_NOTE_SAVE, {{"note_id", note_id}, {"content", content}});
    LoadedNote loaded = load_note(note_id);
    loaded.note.content = content;
    loaded.content = SqlValue(content);
    write_back(loaded);
    hooks().emit(events::NOTE_SAVED, {{"note", loaded.note}});
    return loaded.note;
}

Note update_note_name(std::int64_t note_id, std::string_view name) {
    const std::string normalized = normalize_name(name);
    hooks().emit(events::BEFORE_NOTE_RENAME, {{"note_id", note_id}, {"name", normalized}});
    LoadedNote loaded = load_note(note_id);
    loaded.note.name = normalized;
    write_back(loaded);
    hooks().emit(events::NOTE_RENAMED, {{"note", loaded.note}});
    return loaded.note;
}

int delete_note(std::int64_t note_id) {
    if (!database().fetch_one(NOTE_EXISTS, {note_id})) return 0;
    // The automatic backup listens here; its failure stops the delete.
    hooks().emit(events::BEFORE_NOTE_DELETE, {{"note_id", note_id}});
    const int deleted = database().execute(DELETE_NOTE, {note_id});  // the draft goes with it
    hooks().emit(events::NOTE_DELETED, {{"note_id", note_id}});
    return deleted;
}

std::int64_t move_notes(const std::vector<std::int64_t>& note_ids, std::int64_t target_category_id) {
    const IdList ids(note_ids.begin(), note_ids.end());
    hooks().emit(events::BEFORE_NOTE_MOVE, {{"note_ids", ids}, {"target_category_id", target_category_id}});
    // One statement, so a clash of any note under the unique index moves none of them.
    const std::int64_t moved = database().atomic([&]() -> std::int64_t {
        if (ids.empty()) return 0;
        SqlParams params{target_category_id};
        for (std::int64_t id : ids) params.emplace_back(id);
        const std::string sql = std::string(MOVE_NOTES_PREFIX) + placeholders(ids.size()) + MOVE_NOTES_SUFFIX;
        return database().execute(sql, params);
    });
    hooks().emit(events::NOTES_MOVED, {{"note_ids", ids}, {"target_category_id", target_category_id}});
    return moved;
}

std::vector<Note> copy_notes(const std::vector<std::int64_t>& note_ids, std::int64_t target_category_id) {
    std::vector<Note> copies = database().atomic([&] {
        std::vector<Note> made;
        // The write transaction keeps other writers out, so names in the target are only added.
        NameNumbering numbering = NameNumbering::of_stored_names();
        for (const Note& source : get_notes_by_ids(note_ids)) {
            // The test sees the copies made so far in this transaction.
            Note copy;
            copy.name = numbering.unique(source.name, [&](const std::string& candidate) {
                return check_note_exists(candidate, target_category_id);
            });
            copy.content = source.content;
            copy.parent_id = target_category_id;
            copy.kind = source.kind;
            copy.id = database().insert(INSERT_COPY_OF_NOTE, {copy.name, target_category_id, source.id});
            made.push_back(std::move(copy));
        }
        return made;
    });
    for (const Note& copy : copies) hooks().emit(events::NOTE_CREATED, {{"note", copy}});
    return copies;
}

}  // namespace pagewell::store
