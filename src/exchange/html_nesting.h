#pragma once

// How deep a web page nests its elements, how many it makes and how many attributes one tag
// carries, measured before the HTML parser sees the page.
//
// The parser builds deep trees slowly and frees them recursively, takes time quadratic in the
// attributes of one tag, and makes a copy of every formatting element it reopens, attributes and
// all, so a page must be refused before it is parsed when any of these grows too large. The scan reads the tags
// as the HTML tokenizer does (html_tokenizer.h) and follows the parser's tree construction step
// by step (insertion modes, the stack of open elements, the list of formatting elements and the
// adoption agency, foster parenting, templates, framesets), keeping only the level of each
// element instead of building the tree. Where parser versions differ, or the scan does not follow
// a detail, it counts deeper, never shallower. The html, head and body elements are not counted.
// The page is measured as the parser is given it (parser_input in html_parser_input.h).

#include "exchange/html_tokenizer.h"
#include "exchange/nesting_limit.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace pagewell::exchange {

struct PageLimits {
    std::size_t depth = MAX_NESTING_DEPTH;
    std::size_t attributes_per_tag = 1000;
    std::size_t elements = 1'000'000;
    std::size_t attributes = 2'000'000;
};

// The import's limits for a page of `page_size` bytes. The parser and the note made from the page
// take a few hundred bytes for each element and attribute: a small page that makes many copies of
// its formatting elements, attributes and all, would take memory out of all proportion to its
// size. So a page makes at most a quarter of its size in elements and in attributes, copies
// included, past a floor that any page may make (each tag of a page takes at least three bytes
// and each attribute two, so no page gets near it without copies, but one made of nothing else).
PageLimits page_limits(std::size_t page_size);

struct PageShape {
    std::size_t depth = 0;               // the deepest nesting
    std::size_t elements = 0;            // elements the parser makes, copies included
    std::size_t attributes_per_tag = 0;  // the most attributes on one tag
    std::size_t attributes = 0;          // over all elements it makes, copies included
};

// The scan stops as soon as one measure passes its limit; that measure then stands above it.
// `decoded` (may be null) receives the ranges of the page where character references are decoded
// and "&#" occurs, in page order.
PageShape measure_page(std::string_view page, const PageLimits& limits,
                       std::vector<PageRange>* decoded = nullptr);

}  // namespace pagewell::exchange
