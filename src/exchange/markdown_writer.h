#pragma once

// Markdown written from a page tree, for notes imported from web pages.
//
// Headings are ATX lines ("## Title"), list items start with "- " at every depth (or "N. " in an
// ordered list), and in text outside pre, code, kbd and samp only "*" and "_" get a backslash,
// so "[", "]", "#", "-" and digits stay as typed. A checkbox input becomes "[x] " or "[ ] " where
// it stands. White space outside pre collapses within each text piece. The walk keeps its own
// stack: no depth of page reaches the call stack. Time and memory grow with the page and the
// text written, never with the page times its depth: the lines of a quote or list item get their
// prefixes once, as the whole is written out, a heading or term is made one line once, however
// many headings or terms it holds, and what passes through many elements (emphasis, links, code)
// is not copied at each.

#include "exchange/html_tree.h"

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::exchange {

// The Markdown for the content of `from`, not trimmed at its ends. Throws PageTooComplexError when
// it would pass 64 MiB (deep nesting repeats prefixes on every line).
std::string write_markdown(const HtmlTree& tree, NodeId from);

// The elements the writer gives a Markdown form of their own; every other element hands on only
// its content.
std::vector<std::string_view> markdown_element_names();

// "[x] " for a checked checkbox, "[ ] " for an unchecked one, "" for any other input.
std::string checkbox_mark(const HtmlNode& input);

}  // namespace pagewell::exchange
