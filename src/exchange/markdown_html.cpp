#include "exchange/markdown_html.h"

#include "exchange/markdown_links.h"
#include "exchange/markdown_parser.h"
#include "text/unicode.h"
#include "text/whitespace.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace pagewell::exchange {
namespace {

// Blocks inside quotes and list items are rendered down to this depth; deeper content is left
// out, and a list item that is too deep also ends the quote or document around it.
constexpr int MAX_NESTING = MARKDOWN_MAX_NESTING;

using Document = MarkdownDocument;
using Iterator = MarkdownIterator;

// The table extension takes time in the square of the cells of one row (a row of 50,000 cells
// took half a minute), so a note with a line of more than this many cells is rendered without
// tables: its text stays as written. A thousand cells take a few milliseconds.
constexpr std::size_t MAX_TABLE_ROW_CELLS = 1000;

// Whether some line of the note would make a table row of more than MAX_TABLE_ROW_CELLS cells:
// cells are split at "|" that no backslash escapes, and a leading and a trailing "|" open and
// close the row (a line in a quote or list keeps its prefix in front, which only counts high).
bool has_too_wide_row(std::string_view markdown) {
    std::size_t pipes = 0;
    bool leading = false;   // the line's first character but white space is a "|"
    bool trailing = false;  // and its last one
    bool seen_text = false;
    auto line_too_wide = [&] {
        const bool one_pipe_both_ends = leading && pipes == 1;
        const std::size_t cells =
            pipes + 1 - (leading ? 1 : 0) - (trailing && !one_pipe_both_ends ? 1 : 0);
        return cells > MAX_TABLE_ROW_CELLS;
    };
    for (std::size_t i = 0; i < markdown.size(); ++i) {
        const char c = markdown[i];
        if (c == '\n' || c == '\r') {
            if (line_too_wide()) return true;
            pipes = 0;
            leading = trailing = seen_text = false;
            continue;
        }
        if (c == ' ' || c == '\t') continue;
        trailing = c == '|';
        if (c == '|') {
            if (!seen_text) leading = true;
            ++pipes;
        } else if (c == '\\' && i + 1 < markdown.size() && markdown[i + 1] != '\n' &&
                   markdown[i + 1] != '\r') {
            ++i;  // escaped: not a cell boundary
        }
        seen_text = true;
    }
    return line_too_wide();
}

// cmark's arena: the nodes of one parse come from a few large blocks that all go back at once when
// the page is written, instead of a hundred thousand small allocations freed one by one. The arena
// is one for the whole process, like the rest of cmark's state that makes the renderer a thing of
// one thread at a time (the web page is made on the GUI thread).
class ArenaParse {
public:
    ArenaParse() = default;
    ~ArenaParse() { cmark_arena_reset(); }
    ArenaParse(const ArenaParse&) = delete;
    ArenaParse& operator=(const ArenaParse&) = delete;

    cmark_mem* memory() const { return cmark_get_arena_mem_allocator(); }
};

Document parse(std::string_view markdown, cmark_mem* memory) {
    return parse_markdown(markdown, has_too_wide_row(markdown) ? MarkdownTables::Off : MarkdownTables::On, memory);
}

enum class Kind {
    Document, BlockQuote, List, Item, CodeBlock, HtmlBlock, Paragraph, Heading, ThematicBreak,
    Text, SoftBreak, LineBreak, Code, HtmlInline, Emph, Strong, Link, Image,
    Table, TableRow, TableCell, Strikethrough, Other,
};

Kind kind_of(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT: return Kind::Document;
    case CMARK_NODE_BLOCK_QUOTE: return Kind::BlockQuote;
    case CMARK_NODE_LIST: return Kind::List;
    case CMARK_NODE_ITEM: return Kind::Item;
    case CMARK_NODE_CODE_BLOCK: return Kind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return Kind::HtmlBlock;
    case CMARK_NODE_PARAGRAPH: return Kind::Paragraph;
    case CMARK_NODE_HEADING: return Kind::Heading;
    case CMARK_NODE_THEMATIC_BREAK: return Kind::ThematicBreak;
    case CMARK_NODE_TEXT: return Kind::Text;
    case CMARK_NODE_SOFTBREAK: return Kind::SoftBreak;
    case CMARK_NODE_LINEBREAK: return Kind::LineBreak;
    case CMARK_NODE_CODE: return Kind::Code;
    case CMARK_NODE_HTML_INLINE: return Kind::HtmlInline;
    case CMARK_NODE_EMPH: return Kind::Emph;
    case CMARK_NODE_STRONG: return Kind::Strong;
    case CMARK_NODE_LINK: return Kind::Link;
    case CMARK_NODE_IMAGE: return Kind::Image;
    default: break;
    }
    // The extensions' node types are known by name only.
    const char* name = cmark_node_get_type_string(node);
    if (std::strcmp(name, "table") == 0) return Kind::Table;
    if (std::strcmp(name, "table_header") == 0 || std::strcmp(name, "table_row") == 0) {
        return Kind::TableRow;
    }
    if (std::strcmp(name, "table_cell") == 0) return Kind::TableCell;
    if (std::strcmp(name, "strikethrough") == 0) return Kind::Strikethrough;
    return Kind::Other;
}

// Nodes the iterator enters but never leaves.
bool is_leaf(Kind kind) {
    switch (kind) {
    case Kind::CodeBlock:
    case Kind::HtmlBlock:
    case Kind::ThematicBreak:
    case Kind::Text:
    case Kind::SoftBreak:
    case Kind::LineBreak:
    case Kind::Code:
    case Kind::HtmlInline:
        return true;
    default:
        return false;
    }
}

std::string_view literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string_view url_of(cmark_node* node) {
    const char* text = cmark_node_get_url(node);
    return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string_view title_of(cmark_node* node) {
    const char* text = cmark_node_get_title(node);
    return text == nullptr ? std::string_view() : std::string_view(text);
}

void escape_html(std::string& out, std::string_view text) {
    // Copied in runs between the characters that need escaping: most text has none.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        default: continue;
        }
        out.append(text, from, i - from);
        out += entity;
        from = i + 1;
    }
    out.append(text, from);
}

std::string escaped(std::string_view text) {
    std::string out;
    escape_html(out, text);
    return out;
}

// The first word of a fenced block's info string.
std::string code_language(cmark_node* node) {
    const char* info = cmark_node_get_fence_info(node);
    if (info == nullptr) return {};
    std::u32string words = text::to_u32(text::strip(info));
    std::size_t end = 0;
    while (end < words.size() && !text::is_space(words[end])) ++end;
    return text::to_utf8(words.substr(0, end));
}

// An image's alt text: its text and soft breaks, through emphasis, links and inner images.
std::string alt_text(cmark_node* image) {
    std::string alt;
    Iterator iter(cmark_iter_new(image));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER) continue;
        Kind kind = kind_of(node);
        if (kind == Kind::Text) alt += literal(node);
        if (kind == Kind::SoftBreak) alt += '\n';
    }
    return alt;
}

// An autolink: its one text is its address (or the address without "mailto:").
bool is_autolink(cmark_node* link) {
    cmark_node* child = cmark_node_first_child(link);
    if (child == nullptr || cmark_node_next(child) != nullptr || kind_of(child) != Kind::Text ||
        !title_of(link).empty()) {
        return false;
    }
    std::string_view url = url_of(link);
    std::string_view text = literal(child);
    return url == text || (url.substr(0, 7) == "mailto:" && url.substr(7) == text);
}

// What follows the text of a link that was not made a link, rebuilt from what the parser kept.
std::string rebuilt_link_tail(cmark_node* link) {
    std::string_view url = url_of(link);
    bool bracketed = url.empty() || url.find_first_of(" \t\n") != std::string_view::npos;
    std::string tail = "](";
    if (bracketed) tail += '<';
    tail += url;
    if (bracketed) tail += '>';
    if (!title_of(link).empty()) tail += " \"" + std::string(title_of(link)) + "\"";
    return tail + ")";
}

// The note's lines as the parser numbers them (line feed, carriage return or both end a line).
class SourceLines {
public:
    explicit SourceLines(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (text[i] == '\n' || text[i] == '\r') starts_.push_back(i + 1);
        }
        ends_with_break_ = starts_.back() == text.size();
        if (ends_with_break_) starts_.pop_back();
    }

    int count() const { return static_cast<int>(starts_.size()); }
    bool ends_with_break() const { return ends_with_break_; }

    // Line `number` (from 1) without its line break.
    std::string_view line(int number) const {
        if (number < 1 || number > count()) return {};
        std::size_t start = starts_[static_cast<std::size_t>(number - 1)];
        std::size_t end = static_cast<std::size_t>(number) < starts_.size()
                              ? starts_[static_cast<std::size_t>(number)]
                              : text_.size();
        while (end > start && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
        return text_.substr(start, end - start);
    }

private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
    bool ends_with_break_ = false;
};

bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// What follows the text of a link or image that was not made one, as the note has it: "](...)",
// "][ref]" or "]". Empty when the parser's positions cannot be trusted (a link over several
// lines, or in a table cell).
std::string source_link_tail(cmark_node* link, const SourceLines& lines) {
    int line_number = cmark_node_get_start_line(link);
    if (line_number != cmark_node_get_end_line(link)) return {};
    for (cmark_node* up = cmark_node_parent(link); up != nullptr; up = cmark_node_parent(up)) {
        if (kind_of(up) == Kind::TableCell) return {};
    }
    std::string_view line = lines.line(line_number);
    int start = cmark_node_get_start_column(link);
    int end = cmark_node_get_end_column(link);
    if (start < 1 || end < start || static_cast<std::size_t>(end) > line.size()) return {};
    std::string_view source = line.substr(static_cast<std::size_t>(start - 1),
                                          static_cast<std::size_t>(end - start + 1));
    std::size_t open = kind_of(link) == Kind::Image ? 1 : 0;
    if (source.size() < open + 2 || source[open] != '[' ||
        (source.back() != ')' && source.back() != ']') || (open == 1 && source[0] != '!')) {
        return {};
    }
    int depth = 0;
    for (std::size_t i = open + 1; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            --depth;
        } else if (c == ']') {
            // The text after the label reads as plain text, backslash escapes taken out.
            std::string tail;
            for (std::size_t k = i; k < source.size(); ++k) {
                if (source[k] == '\\' && k + 1 < source.size() && is_ascii_punctuation(source[k + 1])) {
                    ++k;
                }
                tail += source[k];
            }
            return tail;
        }
    }
    return {};
}

// At the very end of a note without a final line break, the last line of an HTML block or of an
// unclosed fence keeps no line break either.
bool ends_without_break(cmark_node* node, Kind kind, const SourceLines& lines) {
    if (lines.ends_with_break()) return false;
    if (kind == Kind::HtmlBlock) {
        // The parser misplaces the end of blocks that close on their first line: count the
        // block's own lines instead.
        std::string_view block = literal(node);
        auto breaks = static_cast<int>(std::count(block.begin(), block.end(), '\n'));
        return cmark_node_get_start_line(node) + std::max(breaks, 1) - 1 == lines.count();
    }
    if (cmark_node_get_end_line(node) != lines.count()) return false;
    int fence_length = 0;
    int fence_offset = 0;
    char fence = 0;
    if (cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence) == 0) return false;
    std::string last = text::strip(lines.line(lines.count()));
    bool closing = static_cast<int>(last.size()) >= fence_length &&
                   last.find_first_not_of(fence) == std::string::npos;
    return !closing;
}

class HtmlWriter {
public:
    HtmlWriter(cmark_node* document, std::string_view source, std::string& html)
        : document_(document), lines_(source), html_(html) {
        // About the size of the note plus its tags, so the page is not copied as it grows.
        html_.reserve(html_.size() + source.size() + source.size() / 2 + 64);
    }

    void write() {
        Iterator iter(cmark_iter_new(document_));
        levels_.push_back(0);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            Kind kind = kind_of(node);
            if (event == CMARK_EVENT_EXIT) {
                leave(node, kind);
                if (node == truncate_until_) truncate_until_ = nullptr;
                continue;
            }
            if (truncate_until_ != nullptr || !enter(node, kind)) {
                if (!is_leaf(kind)) cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
            }
        }
    }

private:
    void out(std::string_view text) {
        html_ += text;
        after_hidden_paragraph_ = false;
    }
    void out_escaped(std::string_view text) {
        escape_html(html_, text);
        after_hidden_paragraph_ = false;
    }

    // A block tag that follows a paragraph shown without its <p> starts on a line of its own.
    void open_block(std::string_view text) {
        if (after_hidden_paragraph_) html_ += '\n';
        out(text);
    }

    static bool hides_paragraph(cmark_node* paragraph) {
        cmark_node* parent = cmark_node_parent(paragraph);
        return parent != nullptr && kind_of(parent) == Kind::Item &&
               cmark_node_get_list_tight(cmark_node_parent(parent)) != 0;
    }

    // Renders the node's opening; false when its content is to be passed over (then its end
    // has already been written, if it has one).
    bool enter(cmark_node* node, Kind kind);
    void leave(cmark_node* node, Kind kind);
    void enter_link(cmark_node* node);
    bool enter_image(cmark_node* node);

    cmark_node* document_;
    SourceLines lines_;
    std::string& html_;
    std::vector<int> levels_;  // nesting level of the content of each open quote, list and item
    std::vector<cmark_node*> unlinked_;  // links and images being written as text
    cmark_node* truncate_until_ = nullptr;
    bool after_hidden_paragraph_ = false;
    bool header_row_ = false;
    int body_rows_ = 0;
    std::size_t cell_index_ = 0;
    std::vector<std::uint8_t> alignments_;
};

bool HtmlWriter::enter(cmark_node* node, Kind kind) {
    switch (kind) {
    case Kind::Document:
        return true;
    case Kind::BlockQuote: {
        int level = levels_.back() + 1;
        if (level >= MAX_NESTING) {
            open_block("<blockquote>");
            out("</blockquote>\n");
            return false;
        }
        levels_.push_back(level);
        open_block(cmark_node_first_child(node) ? "<blockquote>\n" : "<blockquote>");
        return true;
    }
    case Kind::List: {
        levels_.push_back(levels_.back() + 1);
        if (cmark_node_get_list_type(node) == CMARK_BULLET_LIST) {
            open_block("<ul>\n");
        } else {
            int start = cmark_node_get_list_start(node);
            open_block(start == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(start) + "\">\n");
        }
        return true;
    }
    case Kind::Item: {
        int level = levels_.back() + 1;
        if (level >= MAX_NESTING) {
            open_block("<li>");
            out("</li>\n");
            // The rest of the enclosing quote, or of the note, is not rendered either.
            cmark_node* until = cmark_node_parent(node);
            while (kind_of(until) != Kind::BlockQuote && kind_of(until) != Kind::Document) {
                until = cmark_node_parent(until);
            }
            truncate_until_ = until;
            return false;
        }
        levels_.push_back(level);
        cmark_node* first = cmark_node_first_child(node);
        bool bare = first == nullptr || (kind_of(first) == Kind::Paragraph && hides_paragraph(first));
        open_block(bare ? "<li>" : "<li>\n");
        return true;
    }
    case Kind::Paragraph:
        if (!hides_paragraph(node)) open_block("<p>");
        return true;
    case Kind::Heading: {
        const char tag[] = {'<', 'h', static_cast<char>('0' + cmark_node_get_heading_level(node)), '>'};
        open_block(std::string_view(tag, sizeof tag));
        return true;
    }
    case Kind::ThematicBreak:
        open_block("<hr />\n");
        return true;
    case Kind::CodeBlock: {
        const std::string language = code_language(node);
        if (language.empty()) {
            out("<pre><code>");
        } else {
            out("<pre><code class=\"language-");
            out_escaped(language);
            out("\">");
        }
        std::string_view code = literal(node);
        if (ends_without_break(node, kind, lines_) && !code.empty() && code.back() == '\n') {
            code.remove_suffix(1);
        }
        out_escaped(code);
        out("</code></pre>\n");
        return true;
    }
    case Kind::HtmlBlock: {
        std::string_view block = literal(node);
        if (ends_without_break(node, kind, lines_) && !block.empty() && block.back() == '\n') {
            block.remove_suffix(1);
        }
        out(block);
        return true;
    }
    case Kind::HtmlInline:
        out(literal(node));
        return true;
    case Kind::Text:
        out_escaped(literal(node));
        return true;
    case Kind::SoftBreak:
        out("\n");
        return true;
    case Kind::LineBreak:
        out("<br />\n");
        return true;
    case Kind::Code:
        out("<code>");
        out_escaped(literal(node));
        out("</code>");
        return true;
    case Kind::Emph:
        out("<em>");
        return true;
    case Kind::Strong:
        out("<strong>");
        return true;
    case Kind::Strikethrough:
        out("<s>");
        return true;
    case Kind::Link:
        if (is_autolink(node)) {
            std::string text(literal(cmark_node_first_child(node)));
            std::string href = normalize_link(url_of(node));
            if (is_allowed_link(href)) {
                out("<a href=\"");
                out_escaped(href);
                out("\">");
                out_escaped(link_text(text));
                out("</a>");
            } else {
                out("&lt;");
                out_escaped(text);
                out("&gt;");
            }
            return false;
        }
        enter_link(node);
        return true;
    case Kind::Image:
        return enter_image(node);
    case Kind::Table: {
        open_block("<table>\n");
        body_rows_ = 0;
        std::uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
        std::uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
        alignments_.assign(columns, 0);
        if (alignments != nullptr) alignments_.assign(alignments, alignments + columns);
        return true;
    }
    case Kind::TableRow:
        header_row_ = cmark_gfm_extensions_get_table_row_is_header(node) != 0;
        cell_index_ = 0;
        if (header_row_) {
            out("<thead>\n<tr>\n");
        } else {
            out(body_rows_++ == 0 ? "<tbody>\n<tr>\n" : "<tr>\n");
        }
        return true;
    case Kind::TableCell: {
        out(header_row_ ? "<th" : "<td");
        std::uint8_t align = cell_index_ < alignments_.size() ? alignments_[cell_index_] : 0;
        ++cell_index_;
        if (align == 'l') out(" style=\"text-align:left\"");
        if (align == 'r') out(" style=\"text-align:right\"");
        if (align == 'c') out(" style=\"text-align:center\"");
        out(">");
        return true;
    }
    case Kind::Other:
        return true;
    }
    return true;
}

void HtmlWriter::enter_link(cmark_node* node) {
    std::string href = normalize_link(url_of(node));
    if (!is_allowed_link(href)) {
        unlinked_.push_back(node);
        out("[");
        return;
    }
    out("<a href=\"");
    out_escaped(href);
    out("\"");
    if (!title_of(node).empty()) {
        out(" title=\"");
        out_escaped(title_of(node));
        out("\"");
    }
    out(">");
}

bool HtmlWriter::enter_image(cmark_node* node) {
    std::string src = normalize_link(url_of(node));
    if (!is_allowed_link(src)) {
        unlinked_.push_back(node);
        out("![");
        return true;
    }
    std::string tag = "<img src=\"" + escaped(src) + "\" alt=\"" + escaped(alt_text(node)) + "\"";
    if (!title_of(node).empty()) tag += " title=\"" + escaped(title_of(node)) + "\"";
    out(tag + " />");
    return false;
}

void HtmlWriter::leave(cmark_node* node, Kind kind) {
    switch (kind) {
    case Kind::BlockQuote:
        levels_.pop_back();
        out("</blockquote>\n");
        break;
    case Kind::List:
        levels_.pop_back();
        out(cmark_node_get_list_type(node) == CMARK_BULLET_LIST ? "</ul>\n" : "</ol>\n");
        break;
    case Kind::Item:
        levels_.pop_back();
        out("</li>\n");
        break;
    case Kind::Paragraph:
        if (hides_paragraph(node)) {
            after_hidden_paragraph_ = true;
        } else {
            out("</p>\n");
        }
        break;
    case Kind::Heading: {
        const char tag[] = {'<', '/', 'h', static_cast<char>('0' + cmark_node_get_heading_level(node)), '>', '\n'};
        out(std::string_view(tag, sizeof tag));
        break;
    }
    case Kind::Emph:
        out("</em>");
        break;
    case Kind::Strong:
        out("</strong>");
        break;
    case Kind::Strikethrough:
        out("</s>");
        break;
    case Kind::Link:
    case Kind::Image:
        if (!unlinked_.empty() && unlinked_.back() == node) {
            unlinked_.pop_back();
            std::string tail = source_link_tail(node, lines_);
            out_escaped(tail.empty() ? rebuilt_link_tail(node) : tail);
        } else if (kind == Kind::Link) {
            out("</a>");
        }
        break;
    case Kind::Table:
        if (body_rows_ > 0) out("</tbody>\n");
        out("</table>\n");
        break;
    case Kind::TableRow:
        out(header_row_ ? "</tr>\n</thead>\n" : "</tr>\n");
        break;
    case Kind::TableCell:
        out(header_row_ ? "</th>\n" : "</td>\n");
        break;
    default:
        break;
    }
}

}  // namespace

void append_markdown_html(std::string& out, std::string_view markdown) {
    const ArenaParse arena;
    // Never freed node by node: the arena's reset takes every node at once, also after an error.
    cmark_node* document = parse(markdown, arena.memory()).release();
    HtmlWriter(document, markdown, out).write();
}

std::string markdown_to_html(std::string_view markdown) {
    std::string html;
    append_markdown_html(html, markdown);
    return html;
}

}  // namespace pagewell::exchange
