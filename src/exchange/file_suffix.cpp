/*
 * Splits file names at their last dot, under two rules that part ways on leading dots. The
 * suffixes keep the case of the name, so they must pass through lower_suffix before
 * is_note_file_type can match them.
 */
#include "exchange/file_suffix.h"

#include "text/case.h"

#include <algorithm>

namespace pagewell::exchange {

std::string suffix_after_last_dot_unless_first(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot));
}

std::string stem_before_last_dot_unless_first(std::string_view name) {
    return std::string(name.substr(0, name.size() - suffix_after_last_dot_unless_first(name).size()));
}

std::string suffix_ignoring_leading_dots(std::string_view name) {
    const std::size_t first_other = name.find_first_not_of('.');
    if (first_other == std::string_view::npos) return {};
    const std::size_t dot = name.rfind('.');
    // In "..md" the last dot is at 1 and the first other character at 2, so that dot is a leading
    // one and no suffix results.
    if (dot == std::string_view::npos || dot < first_other) return {};
    return std::string(name.substr(dot));
}

std::string lower_suffix(std::string_view suffix) { return text::lower(suffix); }

bool is_note_file_type(std::string_view lowered_suffix) {
    return std::find(NOTE_FILE_TYPES.begin(), NOTE_FILE_TYPES.end(), lowered_suffix) != NOTE_FILE_TYPES.end();
}

}  // namespace pagewell::exchange
