#pragma once

// The inputs of the web-page jobs, made from the corpus's seed: a Markdown note to render as its
// web page, and a web page to convert to Markdown. Both are about `bytes` long and the same for the
// same seed on every run.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pagewell::bench {

// Headings, paragraphs with emphasis, code, links and struck-through text, nested and numbered
// lists, tables with aligned columns, fenced code and block quotes.
std::string markdown_note(std::uint64_t seed, std::size_t bytes);

// A whole page: headings, paragraphs with inline formatting and links, lists nested three deep,
// tables, preformatted code and block quotes.
std::string web_page(std::uint64_t seed, std::size_t bytes);

}  // namespace pagewell::bench
