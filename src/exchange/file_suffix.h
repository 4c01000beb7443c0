#pragma once

// The two suffix rules of the import. They differ on names with leading dots ("..md", ".md"), so
// each has a helper named after its rule; pick the one the caller's rule asks for.

#include <array>
#include <string>
#include <string_view>

namespace pagewell::exchange {

// The suffixes that the import takes as notes, lower case, in this order.
inline constexpr std::array<std::string_view, 6> NOTE_FILE_TYPES = {".txt", ".md", ".markdown",
                                                                    ".text", ".html", ".htm"};

// From the name's last "." to its end, unless that "." is the name's first character, in which
// case there is none: "Plan.final.MD" -> ".MD", "..md" -> ".md", ".md" -> "", "note." -> ".".
std::string suffix_after_last_dot_unless_first(std::string_view name);
// The name without that suffix: "Plan.final.MD" -> "Plan.final".
std::string stem_before_last_dot_unless_first(std::string_view name);

// From the last "." to the end, the dots that begin the name not counting: "..md" -> "",
// ".md" -> "", "note." -> ".", "old.tar.zip" -> ".zip".
std::string suffix_ignoring_leading_dots(std::string_view name);

// The suffix lowered over all of Unicode (as the import compares them).
std::string lower_suffix(std::string_view suffix);

// Whether a lowered suffix is one of NOTE_FILE_TYPES.
bool is_note_file_type(std::string_view lowered_suffix);

}  // namespace pagewell::exchange
