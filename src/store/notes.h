#pragma once

// Operations on single notes. Each announces its change on the event bus: the "before_" event
// ahead of any write and outside any transaction (a handler that throws stops the operation), the
// event after the change only once it has been committed.

#include "store/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

// Inserts a note under `parent_id` with the normalised name; the database stamps both times, so
// the returned record carries none. `kind` is empty for a text note or CHECKLIST. An empty name is
// not refused here. IntegrityError on a name clash or a directory that does not exist.
Note create_note(std::string_view name, const std::string& content, std::int64_t parent_id,
                 std::string_view kind = {});

// NoteDoesNotExist when there is no such note.
Note get_note(std::int64_t note_id);

// The directory's notes by lower(name), then name, as SQLite compares them.
std::vector<Note> get_notes_by_category(std::int64_t category_id);

// The same notes in the same order, each without its content (left empty), for a caller that reads
// the contents one note at a time with get_note_content: SQLite then sorts names, not whole rows.
std::vector<Note> get_notes_without_content_by_category(std::int64_t category_id);

// The note's content as stored ("" when it has none); NoteDoesNotExist when there is no such note.
std::string get_note_content(std::int64_t note_id);

// The notes of these ids in ascending id order, whatever the order given; ids without a note are
// passed over.
std::vector<Note> get_notes_by_ids(const std::vector<std::int64_t>& note_ids);

// Writes the text back (the database stamps modified_at only when it changed). The returned record
// keeps the modified_at it was loaded with.
Note update_note_content(std::int64_t note_id, const std::string& content);

// Renames to the normalised name; the unique index, not this function, refuses a clash.
Note update_note_name(std::int64_t note_id, std::string_view name);

// 0 without a note of that id (and nothing announced), else 1.
int delete_note(std::int64_t note_id);

// Moves all the notes or none (IntegrityError when a name would clash in the target); returns the
// number of notes moved.
std::int64_t move_notes(const std::vector<std::int64_t>& note_ids, std::int64_t target_category_id);

// Copies each named note once into the target, giving a clashing name its first free " (n)"; the
// copies are announced one by one after the commit.
std::vector<Note> copy_notes(const std::vector<std::int64_t>& note_ids, std::int64_t target_category_id);

}  // namespace pagewell::store
