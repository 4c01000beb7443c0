#pragma once

// Finding notes by a piece of their name or saved text, ASCII letter case ignored, with the
// directory's display path and a one-line preview of each hit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::store {

inline constexpr int SEARCH_LIMIT = 100;

// The statement search_notes runs, bound to (pattern, pattern, limit). Public so that the benchmark's
// reference can run the same statement bare.
inline constexpr const char* SEARCH_SQL =
    "SELECT id, name, parent_id, content\n"
    "FROM note\n"
    "WHERE lower(name) LIKE ? ESCAPE '\\'\n"
    "OR lower(coalesce(content, '')) LIKE ? ESCAPE '\\'\n"
    "ORDER BY lower(name), name\n"
    "LIMIT ?";

struct SearchResult {
    std::int64_t note_id = 0;
    std::string note_name;
    std::int64_t category_id = 0;
    std::string folder_path;  // the directory's display path; ROOT_DISPLAY_NAME when it has none
    std::string preview;

    bool operator==(const SearchResult&) const = default;
};

// At most `limit` notes whose name or content holds the trimmed query, in the order of their
// names (lower(name), then name, as SQLite compares them). A query of white space gives nothing
// and reads nothing. SQLite's lower() and LIKE fold only A-Z, so other letters match only in
// lower case.
std::vector<SearchResult> search_notes(std::string_view query, int limit = SEARCH_LIMIT);

// The text for use inside a LIKE pattern with the escape character "\": "\" doubled first, then
// "%" and "_" escaped, so that the escapes added for them are not doubled.
std::string _escape_like(std::string_view value);

}  // namespace pagewell::store
