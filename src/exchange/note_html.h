#pragma once

// A note as one complete, self-contained web page, for the export as a web page and for printing.
//
// Import turns such a page back into its note, so its shape is fixed: the title and the first
// heading hold the escaped name; a text note shown as typed is one pre-wrap div whose lines are
// separated by <br>; a checklist is a list of items with disabled check boxes, or with "[x] " and
// "[ ] " marks when the page is for printing (printed pages show no form controls). A text note's
// page for printing spells its indentation with no-break spaces, which the printer keeps.

#include "store/records.h"

#include <string>
#include <string_view>

namespace pagewell::exchange {

// `printable` changes checklists and text shown as typed, `markdown` (render the text as Markdown)
// only text notes.
std::string note_html(const store::Note& note, bool printable = false, bool markdown = false);

// Text shown as typed: & < > " ' become &amp; &lt; &gt; &quot; &#x27;, and the code points that
// a page cannot carry as they are (controls but tab, line feed, form feed and carriage return,
// U+007F to U+009F, noncharacters) numeric character references; nothing else changes.
std::string escape_page_text(std::string_view text);

}  // namespace pagewell::exchange
