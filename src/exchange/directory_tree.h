#pragma once

// What the export reads of the note store. The export asks for a directory's contents only when
// its walk reaches that directory, so the functions are called lazily and in walk order.

#include "store/records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pagewell::exchange {

struct DirectoryTree {
    // The directory with this id; the store's not-found error for an unknown id.
    std::function<store::Category(std::int64_t id)> category;
    // The directory's notes, ordered by the name with A-Z lowered, then by the name (bytes).
    std::function<std::vector<store::Note>(std::int64_t id)> notes;
    // The directory's subdirectories, in the same order.
    std::function<std::vector<store::Category>(std::int64_t id)> subdirectories;
};

}  // namespace pagewell::exchange
