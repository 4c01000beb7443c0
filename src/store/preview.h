#pragma once

// The one-line preview of a search hit: a window of the note's text around the first match of
// the query, letter case ignored. Lengths and positions are code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace pagewell::store {

inline constexpr std::size_t PREVIEW_LENGTH = 90;

// The note's text (its name when it has none) collapsed to one line, then a window of at most
// max_length characters around the first match of the query with "..." on each side where the
// window cuts the text. Falls back to the name when only the name holds the query, and to the
// shortened text when nothing matches. Never fails on its inputs.
std::string make_search_preview(std::string_view note_name, std::string_view content, std::string_view query,
                                std::size_t max_length = PREVIEW_LENGTH);

// A one-line text shortened to at most max_length characters, "..." included when it is cut.
std::string _truncate_preview(std::string_view text, std::size_t max_length);

}  // namespace pagewell::store
