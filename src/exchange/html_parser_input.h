#pragma once

// A web page as the HTML parser is given it: tags and declarations that it must not take as
// what they are are renamed first.
//
// The parser stops the whole process on some mixtures of tables and selects inside SVG and
// MathML, and it writes out an obsolete isindex tag as a search form with a prompt of its own (a
// text the page never held), which parser versions do differently. Only text matters for a note,
// so svg, math and isindex become unknown elements ("x-svg", "x-math", "x-isindex"): their
// content stays, nothing is added. A doctype would only decide whether a table closes an open
// paragraph, which changes nothing in the note but would let the structure of a page depend on a
// long list of historical identifiers; it becomes a bogus declaration ("<!x-doctype"), so every
// page is read the one way. Tag names and declarations are always written out as such in the
// page (character references do not apply to them), so a plain search finds every one.

#include <string>
#include <string_view>

namespace pagewell::exchange {

std::string parser_input(std::string_view page);

}  // namespace pagewell::exchange
