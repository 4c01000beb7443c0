#pragma once

// Code points that a web page cannot carry as they are, and their way through the HTML parser.
//
// The parser replaces control characters and noncharacters of its input with U+FFFD (U+0000 it
// drops), so the note page writes them as numeric character references, in the one spelling
// "&#X" + at least four hexadecimal digits + ";". Most references the parser decodes to their
// own code point, but not all: U+0000 becomes U+FFFD and 27 of the C1 controls (U+0080 to
// U+009F) the Windows-1252 characters of the same byte ("&#X0080;" is "€", as a browser shows
// it). Before parsing, references of that spelling to those code points are replaced by a marker
// that the parser keeps: the noncharacter U+FDD0 (as a reference, since a literal one would
// become U+FFFD) followed by the code in hexadecimal and ";". References to U+FDD0 itself, of any
// spelling, are marked the same way, so after parsing every U+FDD0 in the tree is a marker, and
// restoring them gives the page's code points. Other pages keep the standard meaning of their
// references ("&#x80;" is "€"), unless they happen to use that spelling.

#include "exchange/html_tokenizer.h"

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::exchange {

// Control characters other than tab, line feed, form feed and carriage return, U+007F to U+009F,
// and the 66 noncharacters.
bool needs_character_reference(char32_t c);

// "&#X" + the code in upper-case hexadecimal, at least four digits, + ";".
void append_character_reference(std::string& out, char32_t c);

// The page with the references described above, inside `ranges` (from measure_page: where the
// parser decodes references), replaced by markers. `ranges` are in page order and do not
// overlap.
std::string mark_lossy_references(std::string_view page, const std::vector<PageRange>& ranges);

// Each marker of parsed text back to its code point. Text without markers is left as it is.
void restore_marked_references(std::string& text);

}  // namespace pagewell::exchange
