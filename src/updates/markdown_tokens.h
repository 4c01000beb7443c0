#pragma once

// A changelog's Markdown as a flat stream of block tokens in document order, the model that the
// plain-text changelog walks.
//
// Each token opens a block (nesting +1: lists, list items, block quotes, paragraphs, headings),
// closes one (-1), or stands alone (0: code and HTML blocks, thematic breaks, and the inline content
// of a paragraph or heading). Its level counts the blocks open around it: an opening token stands
// outside the block it opens, its content one level deeper. Blocks nested 20 levels deep or more
// yield no tokens.

#include <string>
#include <string_view>
#include <vector>

namespace pagewell::updates {

// Types: "text", "code_inline", "html_inline", "image" (with content), "softbreak", "hardbreak",
// and the content-less "em_open"/"em_close", "strong_open"/"strong_close", "s_open"/"s_close",
// "link_open"/"link_close".
struct InlineToken {
    std::string type;
    // The text with escapes and entities resolved; a code span's code; inline HTML as written; an
    // image's description as written between its brackets.
    std::string content;

    bool operator==(const InlineToken&) const = default;
};

// Types: "paragraph_open"/"_close", "heading_open"/"_close", "bullet_list_open"/"_close",
// "ordered_list_open"/"_close", "list_item_open"/"_close", "blockquote_open"/"_close", "inline",
// "fence", "code_block", "html_block", "hr".
struct BlockToken {
    std::string type;
    int nesting = 0;
    int level = 0;
    // An ordered list item's number as written (leading zeros kept) and its delimiter, "." or ")".
    std::string info;
    std::string markup;
    // Code and HTML blocks: their lines (code without fences or indentation), each with its line feed.
    std::string content;
    // "inline" only.
    std::vector<InlineToken> children;
};

// CommonMark with strikethrough between "~~" and raw HTML. CR LF and a lone CR read as LF; NUL and
// ill-formed UTF-8 as U+FFFD.
std::vector<BlockToken> markdown_tokens(std::string_view markdown);

}  // namespace pagewell::updates
