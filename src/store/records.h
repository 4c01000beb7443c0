#pragma once

// The store's records: plain values, copies of rows. A record returned by a write is what the
// store wrote, not the row read back after the triggers stamped it.

#include "text/datetime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace pagewell::store {

// A stored date-time: parsed when the text has one of the known forms, otherwise the text as it
// stands in the database.
using StoredTime = std::variant<text::DateTime, std::string>;

inline constexpr std::int64_t ROOT_CATEGORY_ID = 1;
inline constexpr const char* CHECKLIST = "checklist";

struct Category {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::int64_t> parent_id;  // empty only for the root
};

struct Note {
    std::int64_t id = 0;
    std::string content;
    std::string name;
    std::int64_t parent_id = 0;
    std::optional<StoredTime> created_at;
    std::optional<StoredTime> modified_at;
    std::string kind;  // "" for a text note, CHECKLIST for a checklist
};

struct Draft {
    std::int64_t note_id = 0;
    std::string content;
};

}  // namespace pagewell::store
