/*
 * Builds the text that names skipped files, cutting a long list short while its count still covers
 * the whole list.
 */
#include "exchange/import_report.h"

#include "exchange/file_suffix.h"

#include <algorithm>
#include <cstddef>

namespace pagewell::exchange {

namespace {

constexpr std::size_t NAMES_SHOWN = 10;

std::string joined(auto first, auto last) {
    std::string text;
    for (auto at = first; at != last; ++at) {
        if (at != first) text += ", ";
        text += *at;
    }
    return text;
}

}  // namespace

std::string note_file_types_text() { return joined(NOTE_FILE_TYPES.begin(), NOTE_FILE_TYPES.end()); }

std::string skipped_files_text(const std::vector<std::string>& skipped) {
    // With 12 names, the heading says 12, ten are listed and ", ..." follows; with exactly ten
    // nothing is cut, so no ellipsis. The clamp also keeps the end iterator inside a shorter list.
    const std::size_t shown = std::min(skipped.size(), NAMES_SHOWN);
    std::string text = "Skipped " + std::to_string(skipped.size()) + " file(s) that aren't " + note_file_types_text() +
                       ": " + joined(skipped.begin(), skipped.begin() + static_cast<std::ptrdiff_t>(shown));
    if (skipped.size() > NAMES_SHOWN) text += ", ...";
    return text;
}

}  // namespace pagewell::exchange
