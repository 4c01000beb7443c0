#pragma once

// The changelog that the service sends with a newer version, from Markdown to the plain text that a
// read-only text box shows: blocks become lines with one empty line after each top-level block,
// list items get "• " or their number as written, nested items are indented two spaces a step,
// code and HTML blocks keep their lines, and inline markup disappears (a link becomes its text, an
// image its description).

#include <string>
#include <string_view>

namespace pagewell::updates {

// Empty for an empty or blank changelog.
std::string strip_markdown(std::string_view text);

}  // namespace pagewell::updates
