#pragma once

// How deep a web page nests its elements, measured before the HTML parser sees the page.
//
// The parser builds deep trees slowly and frees them recursively, so a page must be refused
// before it is parsed when it nests too deeply. The scan reads the tags only (comments,
// raw-text elements and quoted attribute values are skipped) and models the parts of HTML tree
// building that decide how deep the tree grows: void elements, end tags that are optional or
// implied (p, li, dt, dd, option, table rows and cells), scope boundaries, and formatting
// elements that are closed early and opened again later. Where the model is unsure it counts too
// deep rather than too shallow. The html, head and body elements are not counted; SVG and MathML
// are counted as ordinary elements (the page is parsed without foreign content, see html_tree).

#include <cstddef>
#include <string_view>

namespace pagewell::exchange {

// The deepest nesting found, or the first depth above `give_up_above`, where the scan stops.
std::size_t html_nesting_depth(std::string_view page, std::size_t give_up_above);

}  // namespace pagewell::exchange
