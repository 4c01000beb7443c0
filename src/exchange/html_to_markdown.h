#pragma once

// An imported web page back to a note's text.
//
// A page that the note export wrote comes back as the note it was made from: a text note shown
// as typed gives back its text character for character, a checklist one "- [x]  item" line per
// item. Any other page becomes Markdown. The head, scripts, styles and templates contribute
// nothing, and a first heading that only repeats the page's title is dropped.

#include "exchange/html_nesting.h"

#include <string>
#include <string_view>

namespace pagewell::exchange {

// `page` is the decoded page with "\n" line ends. Throws PageTooComplexError (exchange/html_tree.h)
// for a page too deep or too large in one of the ways the parser cannot take safely.
std::string html_to_markdown(std::string_view page);
// The same with other limits than the import's.
std::string html_to_markdown(std::string_view page, const PageLimits& limits);

}  // namespace pagewell::exchange
