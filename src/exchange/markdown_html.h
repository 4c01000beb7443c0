#pragma once

// A note's Markdown as HTML for its web page.
//
// CommonMark with GitHub's tables and strikethrough (between "~~" only; one "~" stays as typed),
// raw HTML passed through, void elements in XHTML form ("<br />", "<hr />", "<img ... />"), soft
// breaks kept as line ends, no typographic replacements, "language-" + the first word of a fenced
// block's info string as its code class. The output is written element by element as the
// markdown-it library writes it: struck text as <s>, column alignment as
// style="text-align:...", and addresses with the javascript:, vbscript: or file: scheme (or data:
// other than four image types) left as text rather than made links. Blocks nested deeper than 20
// levels are not rendered, as there. A note with a line of more than 1000 table cells is rendered
// without tables (the table parser takes time in the square of a row's cells).

#include <string>
#include <string_view>

namespace pagewell::exchange {

std::string markdown_to_html(std::string_view markdown);

// The same HTML, appended to `out` (a whole page, say) without a copy of its own.
void append_markdown_html(std::string& out, std::string_view markdown);

}  // namespace pagewell::exchange
