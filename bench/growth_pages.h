#pragma once

// Inputs of the linear-growth rows: the same shape at a size N and at 4N, so that work linear in
// the input takes about four times as long on the larger one. Each shape is one the converter or
// the renderer once took time for in the square of its size.

#include "store/records.h"

#include <string>

namespace pagewell::bench {

// `piece`, `times` times over.
std::string repeat(const std::string& piece, int times);

// At least `bytes` of text: words, blanks and commas.
std::string long_text(int bytes);

// `levels` nested quotes, the innermost holding `paragraphs` paragraphs.
std::string nested_quotes_page(int levels, int paragraphs);

// `levels` nested lists, one item each, the innermost holding `items` items.
std::string nested_lists_page(int levels, int items);

// `levels` nested formatting elements (b, i, s in turn) around `text_bytes` of text.
std::string nested_formatting_page(int levels, int text_bytes);

// `levels` tables, each in the one cell of the one before, around `text_bytes` of text.
std::string nested_tables_page(int levels, int text_bytes);

// A paragraph, then `count` html and body start tags, each with an attribute of its own.
std::string repeated_root_tags_page(int count);

// `count` paragraphs side by side in the body, each followed by a script (which the converter drops).
std::string sibling_scripts_page(int count);

// A Markdown note holding a table whose header, delimiter and body rows have `cells` cells.
store::Note wide_table_note(int cells);

}  // namespace pagewell::bench
