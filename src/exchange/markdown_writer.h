#pragma once

// Markdown written from a page tree, for notes imported from web pages.
//
// Headings are ATX lines ("## Title"), list items start with "- " at every depth (or "N. " in an
// ordered list), and in text outside pre, code, kbd and samp only "*" and "_" get a backslash,
// so "[", "]", "#", "-" and digits stay as typed. A checkbox input becomes "[x] " or "[ ] " where
// it stands. White space outside pre collapses within each text piece. The walk keeps its own
// stack: no depth of page reaches the call stack.

#include "exchange/html_tree.h"

#include <string>

namespace pagewell::exchange {

// The Markdown for the content of `from`, not trimmed at its ends.
std::string write_markdown(const HtmlTree& tree, NodeId from);

// "[x] " for a checked checkbox, "[ ] " for an unchecked one, "" for any other input.
std::string checkbox_mark(const HtmlNode& input);

}  // namespace pagewell::exchange
