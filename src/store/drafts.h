#pragma once

// The recovery draft: the unsaved text of the open note, kept in the database so that it can be
// offered back after the program ended without saving. The draft operations announce nothing.

#include "store/records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pagewell::store {

// Stores `content` as the one recovery draft: every draft stored before, of this note or of any
// other, goes in the same transaction, so a stale draft of another note can never be offered first
// at the next start. IntegrityError when no note has that id; the drafts stored before then stay.
void save_draft(std::int64_t note_id, const std::string& content);

// The stored draft, or none.
std::optional<Draft> get_draft();

// Removes every stored draft.
void clear_draft();

}  // namespace pagewell::store
