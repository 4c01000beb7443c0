/*
 * Turns Markdown text into a flat list of block tokens by walking cmark's syntax tree. The text is
 * first cleaned, and that one string feeds both the parser and LineStarts, so a node's line and
 * column can be looked up in it. TokenWriter walks the blocks and hands each paragraph or heading
 * to inline_tokens, which runs its own iterator over the inline nodes. Where the tree loses the
 * source's spelling, as with item numbers and image descriptions, the source is read again, with a
 * value from the tree as fallback.
 */
#include "updates/markdown_tokens.h"

#include "exchange/markdown_parser.h"
#include "text/unicode.h"

#include <cstring>
#include <optional>

namespace pagewell::updates {

namespace {

using exchange::MarkdownIterator;

// The text as the parser reads it, so that its byte columns point into this text: NUL and every
// ill-formed UTF-8 sequence become U+FFFD.
std::string readable_source(std::string_view markdown) {
    std::u32string points = text::to_u32(markdown);
    // A NUL is one byte, but U+FFFD takes three in UTF-8. Replacing it before the parser counts
    // columns keeps those columns valid for this string.
    for (char32_t& c : points)
        if (c == 0)
            c = 0xFFFD;
    return text::to_utf8(points);
}

// Where each line of the text starts; LF, CR and CR LF end a line, as for the parser.
class LineStarts {
public:
    explicit LineStarts(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n' && text[i] != '\r')
                continue;
            // CR LF is one line end: without this extra step its LF would add a second start and
            // shift every later line number. "a\r\nb" gives the starts 0 and 3.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            starts_.push_back(i + 1);
        }
    }

    // The rest of line `line` from byte column `column` (both counted from 1); empty when the
    // position is not in the text.
    std::string_view from(int line, int column) const {
        if (line < 1 || column < 1 || static_cast<std::size_t>(line) > starts_.size())
            return {};
        std::size_t start = starts_[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(column - 1);
        std::size_t end = text_.find_first_of("\r\n", starts_[static_cast<std::size_t>(line - 1)]);
        if (end == std::string_view::npos)
            end = text_.size();
        // A column beyond the line's end must not reach into the next line, and substr would throw
        // for a start beyond the text.
        return start > end ? std::string_view() : text_.substr(start, end - start);
    }

private:
    // A view, not a copy: the text must outlive this object and the views that from() returns.
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

// cmark gives null for a node without a literal, and a std::string must not be built from null.
std::string literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text == nullptr ? std::string() : std::string(text);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// An ordered item's number as the source writes it, leading zeros included.
std::optional<std::string> written_number(cmark_node* item, const LineStarts& lines) {
    // An item's position is that of its marker, so for "007) x" the loop stops at n = 3 and "007"
    // is returned.
    std::string_view rest = lines.from(cmark_node_get_start_line(item), cmark_node_get_start_column(item));
    std::size_t n = 0;
    while (n < rest.size() && is_digit(rest[n]))
        ++n;
    // Without a delimiter after the digits this is no list marker, and the caller counts the
    // number instead.
    if (n == 0 || n == rest.size() || (rest[n] != '.' && rest[n] != ')'))
        return std::nullopt;
    return std::string(rest.substr(0, n));
}

bool on_line(cmark_node* node, int line) {
    return cmark_node_get_start_line(node) == line && cmark_node_get_end_line(node) == line;
}

// An image's description exactly as written between "![" and "]". The parser's inline positions
// hold only while the whole image stands on one line; otherwise there is nothing.
std::optional<std::string> written_description(cmark_node* image, const LineStarts& lines) {
    int line = cmark_node_get_start_line(image);
    int column = cmark_node_get_start_column(image);
    std::string_view rest = lines.from(line, column);
    if (!on_line(image, line) || rest.substr(0, 2) != "![")
        return std::nullopt;
    cmark_node* first = cmark_node_first_child(image);
    cmark_node* last = cmark_node_last_child(image);
    if (first == nullptr)
        return rest.substr(2, 1) == "]" ? std::optional<std::string>("") : std::nullopt;
    // The last test makes `end` at least 2, so that `end - 2` below cannot wrap round.
    if (!on_line(first, line) || !on_line(last, line) || cmark_node_get_end_column(last) <= column)
        return std::nullopt;
    // Index in `rest` just behind the last child. For "![logo](x)" at column 5 the text ends in
    // column 10, so `end` is 10 - 5 + 1 = 6, where "]" stands, and substr(2, 4) is "logo".
    auto end = static_cast<std::size_t>(cmark_node_get_end_column(last) - column + 1);
    // If the last child's end does not lead straight to the bracket, its position is not relied on
    // and the caller uses description_text().
    if (end >= rest.size() || rest[end] != ']')
        return std::nullopt;
    return std::string(rest.substr(2, end - 2));
}

// The description's text when its source cannot be read back.
std::string description_text(cmark_node* image) {
    // Collects the text of the leaves and drops the markup around them: "a *b*" gives "a b". Both
    // kinds of line break become a line feed.
    std::string out;
    MarkdownIterator iter(cmark_iter_new(image));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER)
            continue;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            out += literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += '\n';
            break;
        default:
            break;
        }
    }
    return out;
}

const char* pair_type(cmark_node* node, bool entering) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_EMPH: return entering ? "em_open" : "em_close";
    case CMARK_NODE_STRONG: return entering ? "strong_open" : "strong_close";
    case CMARK_NODE_LINK: return entering ? "link_open" : "link_close";
    default: break;
    }
    // The extension's node type is known by name only.
    if (std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0)
        return entering ? "s_open" : "s_close";
    return nullptr;
}

std::vector<InlineToken> inline_tokens(cmark_node* block, const LineStarts& lines) {
    std::vector<InlineToken> tokens;
    MarkdownIterator iter(cmark_iter_new(block));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (node == block)
            continue;
        // Leaf nodes get no exit event from cmark, so their cases need not look at `event`. "a
        // **b**" yields text, strong_open, text, strong_close.
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT: tokens.push_back({"text", literal(node)}); break;
        case CMARK_NODE_CODE: tokens.push_back({"code_inline", literal(node)}); break;
        case CMARK_NODE_HTML_INLINE: tokens.push_back({"html_inline", literal(node)}); break;
        case CMARK_NODE_SOFTBREAK: tokens.push_back({"softbreak", ""}); break;
        case CMARK_NODE_LINEBREAK: tokens.push_back({"hardbreak", ""}); break;
        case CMARK_NODE_IMAGE:
            tokens.push_back({"image", written_description(node, lines).value_or(description_text(node))});
            // Skips the image's children and its exit event; otherwise the description would
            // follow again as text tokens and the image would be written twice.
            cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
            break;
        default:
            if (const char* type = pair_type(node, event == CMARK_EVENT_ENTER))
                tokens.push_back({type, ""});
            break;
        }
    }
    return tokens;
}

bool is_ordered(cmark_node* list) {
    return cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
}

// Serves one document, since write() moves the tokens out. `level_` and `item_counts_` follow the
// containers open at each point of the walk, and the LineStarts object must outlive the writer.
class TokenWriter {
public:
    explicit TokenWriter(const LineStarts& lines) : lines_(lines) {}

    std::vector<BlockToken> write(cmark_node* document) {
        MarkdownIterator iter(cmark_iter_new(document));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (node == document)
                continue;
            // Each enter() that returned true needs its leave(), and no other node may get one, or
            // `level_` and `item_counts_` would drift. The depth is tested before enter() is
            // called, so a block that is too deep pushes nothing.
            if (event == CMARK_EVENT_EXIT) {
                leave(node);
            } else if (level_ >= exchange::MARKDOWN_MAX_NESTING || !enter(node)) {
                // Passed over whole: no tokens, and no exit event either.
                cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
            }
        }
        return std::move(tokens_);
    }

private:
    BlockToken& push(const char* type, int nesting) {
        BlockToken& token = tokens_.emplace_back();
        token.type = type;
        token.nesting = nesting;
        token.level = level_;
        return token;
    }

    // Writes the node's opening; false when its content is not to be walked.
    bool enter(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            push("blockquote_open", 1);
            ++level_;
            return true;
        case CMARK_NODE_LIST:
            push(is_ordered(node) ? "ordered_list_open" : "bullet_list_open", 1);
            item_counts_.push_back(0);
            ++level_;
            return true;
        case CMARK_NODE_ITEM: {
            BlockToken& item = push("list_item_open", 1);
            cmark_node* list = cmark_node_parent(node);
            // The item's place in the innermost list, from 0; the stack keeps an outer list's
            // count while a nested list is walked.
            int index = item_counts_.empty() ? 0 : item_counts_.back()++;
            if (list != nullptr && is_ordered(list)) {
                // When the source gives no number it is counted: the third item (index 2) of a
                // list starting at 7 gets "9".
                item.info = written_number(node, lines_).value_or(
                    std::to_string(cmark_node_get_list_start(list) + index));
                // assign(1, c), not = ")": GCC 12 takes that for an overlapping copy (-Wrestrict).
                item.markup.assign(1, cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ')' : '.');
            }
            ++level_;
            return true;
        }
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING: {
            // Paragraphs and headings are completed here, and returning false keeps their exit
            // event from leave(). At level 2 the three tokens get the levels 2, 3 and 2.
            bool paragraph = cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH;
            push(paragraph ? "paragraph_open" : "heading_open", 1);
            ++level_;
            push("inline", 0).children = inline_tokens(node, lines_);
            --level_;
            push(paragraph ? "paragraph_close" : "heading_close", -1);
            return false;
        }
        case CMARK_NODE_CODE_BLOCK: {
            int fence_length = 0;
            int fence_offset = 0;
            char fence = 0;
            bool fenced = cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence) != 0;
            push(fenced ? "fence" : "code_block", 0).content = literal(node);
            return false;
        }
        case CMARK_NODE_HTML_BLOCK:
            push("html_block", 0).content = literal(node);
            return false;
        case CMARK_NODE_THEMATIC_BREAK:
            push("hr", 0);
            return false;
        default:
            // No other block comes from this parser's set-up.
            return false;
        }
    }

    // Only the containers that enter() walked into come here.
    void leave(cmark_node* node) {
        // Lowered before the push, so that the closing token has the same level as its opening
        // one.
        --level_;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            push("blockquote_close", -1);
            break;
        case CMARK_NODE_LIST:
            item_counts_.pop_back();
            push(is_ordered(node) ? "ordered_list_close" : "bullet_list_close", -1);
            break;
        default:
            push("list_item_close", -1);
            break;
        }
    }

    const LineStarts& lines_;
    std::vector<BlockToken> tokens_;
    std::vector<int> item_counts_;  // items met so far in each open list
    int level_ = 0;
};

}  // namespace

std::vector<BlockToken> markdown_tokens(std::string_view markdown) {
    // Must come before `lines`, which keeps a view into it, and the parser must get this same
    // string for the positions to agree.
    std::string source = readable_source(markdown);
    LineStarts lines(source);
    exchange::MarkdownDocument document = exchange::parse_markdown(source, exchange::MarkdownTables::Off);
    return TokenWriter(lines).write(document.get());
}

}  // namespace pagewell::updates
