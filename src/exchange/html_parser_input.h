#pragma once

// A web page as the HTML parser is given it: tags and declarations that it must not take as
// what they are are renamed first. A tag name or a declaration is always written out as such in
// the page (character references do not apply to it), so a plain search finds every one.
//
// - svg and math: the parser stops the whole process on some mixtures of tables and selects in
//   SVG and MathML. Only their text matters for a note, so they become unknown elements ("x-svg",
//   "x-math") and no foreign content is parsed.
// - isindex: the parser writes it out as a search form with a prompt of its own (a text the page
//   never held); it becomes "x-isindex", its content stays.
// - dialog, search, picture: newer versions of the parser know them, older ones do not, and they
//   build different trees around them; as "x-dialog", "x-search", "x-picture" every version takes
//   them alike (html_tree gives them back their names).
// - the doctype would only decide whether a table closes an open paragraph, which changes nothing
//   in the note but would let the structure of a page depend on a long list of historical
//   identifiers; it becomes a bogus declaration ("<!x-doctype"), so every page is read one way.

#include <string>
#include <string_view>

namespace pagewell::exchange {

inline constexpr std::string_view RENAMED_TAGS[] = {"svg",    "math",   "isindex",
                                                    "dialog", "search", "picture"};

// Renamed tags get "x-" in front of their names.
std::string parser_input(std::string_view page);

// The name an element of the page had before parser_input, for those renamed only for the parser
// ("x-dialog" -> "dialog"); other names as they are.
std::string_view name_before_parser_input(std::string_view name);

}  // namespace pagewell::exchange
