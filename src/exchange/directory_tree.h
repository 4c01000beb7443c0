#pragma once

// What the export reads of the note store. The export asks for a directory's contents only when
// its walk reaches that directory, so the functions are called lazily and in walk order.

#include "store/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pagewell::exchange {

struct DirectoryTree {
    // The directory with this id; the store's not-found error for an unknown id.
    std::function<store::Category(std::int64_t id)> category;
    // The directory's notes, ordered by the name with A-Z lowered, then by the name (bytes).
    std::function<std::vector<store::Note>(std::int64_t id)> notes;
    // When set, `notes` leaves each note's content out, and this reads it by the note's id when
    // the export comes to the note: one note's text at a time instead of a whole directory's.
    std::function<std::string(std::int64_t note_id)> content;
    // The directory's subdirectories, in the same order.
    std::function<std::vector<store::Category>(std::int64_t id)> subdirectories;
};

}  // namespace pagewell::exchange
