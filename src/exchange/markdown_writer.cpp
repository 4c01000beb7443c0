#include "exchange/markdown_writer.h"

#include "exchange/inline_text.h"
#include "exchange/markdown_lines.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::exchange {
namespace {

using namespace lines;

// Up to this size a text is written out at once where it is put together: a copy of a few bytes
// takes less than a node of parts.
constexpr std::size_t SHORT_TEXT = 64;

enum class Kind : std::uint8_t {
    Inline,  // text that flows into the surrounding paragraph
    Block,   // finished lines: a paragraph, heading, list, quote, code block or table
    Item,    // a list item's content, waiting for its list to give it a marker
    Cell,    // a table cell, waiting for its row
    Row,     // a table row, waiting for its table
    Blocks,  // the blocks of a container, passed on as one piece until something lists them
};

enum class Align : std::uint8_t { None, Left, Right, Center };

struct Piece {
    Kind kind = Kind::Inline;
    bool is_list = false;       // a Block that is a list: it follows an item's text on the next line
    bool header = false;        // a Cell from th
    Align align = Align::None;  // a Cell's alignment
    InlineText inline_text;     // an Inline's text
    DocPtr doc;                 // a Block's or an Item's lines, or a Cell's line
    std::size_t span = 1;       // a Cell's column span
    std::vector<Piece> cells;   // a Row's cells, or the Blocks (Block or Blocks pieces)
};
// The pieces an element hands on, in order. Like a deque it takes pieces at either end cheaply, so
// that what an element hands on joins its parent's pieces at the smaller end; unlike std::deque,
// an empty one allocates nothing (every element starts one, and most hand on one piece or none).
class Pieces {
public:
    using iterator = std::vector<Piece>::iterator;
    using const_iterator = std::vector<Piece>::const_iterator;

    Pieces() = default;
    Pieces(std::initializer_list<Piece> pieces) : items_(pieces) {}

    iterator begin() { return items_.begin() + static_cast<std::ptrdiff_t>(front_); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(front_); }
    const_iterator end() const { return items_.end(); }
    std::reverse_iterator<iterator> rbegin() { return std::reverse_iterator<iterator>(end()); }
    std::reverse_iterator<iterator> rend() { return std::reverse_iterator<iterator>(begin()); }

    std::size_t size() const { return items_.size() - front_; }
    bool empty() const { return size() == 0; }
    Piece& back() { return items_.back(); }

    void push_back(Piece piece) { items_.push_back(std::move(piece)); }
    // Room for `count` pieces at the back, taken at once.
    void reserve(std::size_t count) { items_.reserve(front_ + count); }
    // Only the first `count` pieces stay.
    void keep_first(std::size_t count) { items_.erase(begin() + static_cast<std::ptrdiff_t>(count), end()); }
    void push_front(Piece piece) {
        if (front_ == 0) {
            // Room in front as large as what is held: pushes at the front take constant time on
            // average, as at the back.
            const std::size_t room = std::max<std::size_t>(size(), 4);
            std::vector<Piece> grown(room + size());
            std::move(begin(), end(), grown.begin() + static_cast<std::ptrdiff_t>(room));
            items_ = std::move(grown);
            front_ = room;
        }
        items_[--front_] = std::move(piece);
    }

private:
    std::vector<Piece> items_;
    std::size_t front_ = 0;  // the items before this are room for push_front
};

// HTML limits column spans to this; larger values would only blow up the table.
constexpr std::size_t MAX_COLUMN_SPAN = 1000;

Piece inline_piece(InlineText text) {
    Piece piece;
    piece.inline_text = std::move(text);
    return piece;
}

Piece inline_piece(std::string text) { return inline_piece(InlineText(std::move(text))); }

Piece block_piece(DocPtr doc, bool is_list = false) {
    Piece piece;
    piece.kind = Kind::Block;
    piece.doc = std::move(doc);
    piece.is_list = is_list;
    return piece;
}

Piece block_piece(std::string text, bool is_list = false) {
    return block_piece(text_doc(std::move(text)), is_list);
}

// The blocks of `pieces` in order, Blocks pieces opened (at any depth): each block is listed only
// by the one element that uses it.
template <typename Visit>
void for_each_block(const Piece& blocks, Visit&& visit) {
    std::vector<std::pair<const std::vector<Piece>*, std::size_t>> todo{{&blocks.cells, 0}};
    while (!todo.empty()) {
        auto& [list, next] = todo.back();
        if (next >= list->size()) {
            todo.pop_back();
            continue;
        }
        const Piece& piece = (*list)[next++];
        if (piece.kind == Kind::Blocks) {
            todo.push_back({&piece.cells, 0});
        } else {
            visit(piece);
        }
    }
}

// The pieces with every Blocks piece replaced by the blocks it holds.
Pieces opened(Pieces pieces) {
    if (std::none_of(pieces.begin(), pieces.end(),
                     [](const Piece& p) { return p.kind == Kind::Blocks; })) {
        return pieces;
    }
    Pieces out;
    for (Piece& piece : pieces) {
        if (piece.kind != Kind::Blocks) {
            out.push_back(std::move(piece));
            continue;
        }
        for_each_block(piece, [&out](const Piece& block) { out.push_back(block); });
    }
    return out;
}

// What the writer makes of each element it gives a form of its own; every other element hands on
// its content as it is.
enum class Rule : std::uint8_t {
    PassOn,          // only its content
    Checkbox,        // input
    LineBreak,       // br
    CodeBlock,       // pre
    CodeSpan,        // code and the like: no escaping inside
    Emphasis,        // *...*
    Strong,          // **...**
    Strikethrough,   // ~~...~~
    Link,
    Image,
    Heading,         // h1 to h6: "#" as many as the level
    ThematicBreak,   // hr
    Quote,
    List,
    ListItem,
    DefinitionList,
    Term,
    Definition,
    Table,
    TableSection,    // thead, tbody, tfoot: their content, text pieces kept apart as in a table
    Row,
    Cell,
    Caption,
    Block,           // a container of blocks: its text makes paragraphs
};

struct ElementRule {
    std::string_view name;
    Rule rule;
};

constexpr ElementRule ELEMENT_RULES[] = {
    {"input", Rule::Checkbox}, {"br", Rule::LineBreak}, {"pre", Rule::CodeBlock},
    {"code", Rule::CodeSpan}, {"kbd", Rule::CodeSpan}, {"samp", Rule::CodeSpan},
    {"em", Rule::Emphasis}, {"i", Rule::Emphasis}, {"strong", Rule::Strong}, {"b", Rule::Strong},
    {"s", Rule::Strikethrough}, {"del", Rule::Strikethrough}, {"strike", Rule::Strikethrough},
    {"a", Rule::Link}, {"img", Rule::Image},
    {"h1", Rule::Heading}, {"h2", Rule::Heading}, {"h3", Rule::Heading}, {"h4", Rule::Heading},
    {"h5", Rule::Heading}, {"h6", Rule::Heading}, {"hr", Rule::ThematicBreak},
    {"blockquote", Rule::Quote}, {"ul", Rule::List}, {"ol", Rule::List}, {"menu", Rule::List},
    {"dir", Rule::List}, {"li", Rule::ListItem}, {"dl", Rule::DefinitionList}, {"dt", Rule::Term},
    {"dd", Rule::Definition}, {"table", Rule::Table}, {"thead", Rule::TableSection},
    {"tbody", Rule::TableSection}, {"tfoot", Rule::TableSection}, {"tr", Rule::Row},
    {"td", Rule::Cell}, {"th", Rule::Cell}, {"caption", Rule::Caption},
    {"address", Rule::Block}, {"article", Rule::Block}, {"aside", Rule::Block}, {"body", Rule::Block},
    {"center", Rule::Block}, {"details", Rule::Block}, {"dialog", Rule::Block}, {"div", Rule::Block},
    {"fieldset", Rule::Block}, {"figcaption", Rule::Block}, {"figure", Rule::Block},
    {"footer", Rule::Block}, {"form", Rule::Block}, {"header", Rule::Block}, {"hgroup", Rule::Block},
    {"html", Rule::Block}, {"legend", Rule::Block}, {"main", Rule::Block}, {"nav", Rule::Block},
    {"p", Rule::Block}, {"search", Rule::Block}, {"section", Rule::Block}, {"summary", Rule::Block},
};

Rule rule_of(std::string_view name) {
    static const std::vector<ElementRule> sorted = [] {
        std::vector<ElementRule> rules(std::begin(ELEMENT_RULES), std::end(ELEMENT_RULES));
        std::sort(rules.begin(), rules.end(), [](const ElementRule& a, const ElementRule& b) { return a.name < b.name; });
        return rules;
    }();
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                        [](const ElementRule& rule, std::string_view key) { return rule.name < key; });
    return found != sorted.end() && found->name == name ? found->rule : Rule::PassOn;
}

bool is_code(std::string_view name) { return rule_of(name) == Rule::CodeSpan; }

std::string collapse_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_space = false;
    for (char c : text) {
        if (is_html_space(c)) {
            if (!in_space) out += ' ';
            in_space = true;
        } else {
            out += c;
            in_space = false;
        }
    }
    return out;
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '*' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_html_space(text[begin])) ++begin;
    while (end > begin && is_html_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// What the pieces hold, as the text of one line (a heading's, a term's, a table cell's): a line
// break on either side of each block, which the line makes one blank. Nothing is copied.
DocPtr line_content(Pieces pieces) {
    std::vector<DocPtr> parts;
    auto add_block = [&parts](const DocPtr& doc) {
        parts.push_back(line_break());
        parts.push_back(doc);
        parts.push_back(line_break());
    };
    for (Piece& piece : pieces) {
        switch (piece.kind) {
        case Kind::Block:
        case Kind::Item:
            add_block(piece.doc);
            break;
        case Kind::Blocks:
            for_each_block(piece, [&](const Piece& block) { add_block(block.doc); });
            break;
        case Kind::Row:
            for (const Piece& cell : piece.cells) {
                parts.push_back(cell.doc);
                parts.push_back(blank());
            }
            break;
        case Kind::Inline:
            parts.push_back(inline_doc(std::move(piece.inline_text)));
            break;
        case Kind::Cell:
            parts.push_back(piece.doc);
            break;
        }
    }
    return join_docs(std::move(parts));
}

// The text of pieces that all flow into one paragraph: a code element's (inside one, everything
// is flowing text) or a link's.
InlineText flowing_text(Pieces pieces) {
    std::vector<InlineText> parts;
    parts.reserve(pieces.size());
    for (Piece& piece : pieces) parts.push_back(std::move(piece.inline_text));
    return InlineText::join(std::move(parts));
}

// One line: for a table cell's text.
std::string single_line(std::string_view text) { return trim(collapse_space(text)); }

bool all_inline(const Pieces& pieces) {
    return std::all_of(pieces.begin(), pieces.end(),
                       [](const Piece& p) { return p.kind == Kind::Inline; });
}

// The first line after `marker`, the others indented by as many blanks (empty lines stay
// empty).
DocPtr with_marker(std::string_view marker, DocPtr content) {
    if (content->empty) return text_doc(trim(marker));
    std::string indent(marker.size(), ' ');
    return prefixed_doc(std::move(content),
                        {std::string(marker), std::string(marker), std::move(indent), ""});
}

std::string paragraph(std::string_view run) {
    std::string text = trim(run);
    // Blanks at the start of a line after a line break mean nothing in Markdown.
    std::string out;
    out.reserve(text.size());
    bool line_start = false;
    for (char c : text) {
        if (line_start && c == ' ') continue;
        line_start = c == '\n';
        out += c;
    }
    return out;
}

// A cell's line. Content that is one text already is made one line here, as small as it is; only
// content of several parts, such as a table inside, waits to be written.
DocPtr cell_line(DocPtr content) {
    const Doc* text = content.get();
    if (text->kind == Doc::Kind::Join && text->parts.size() == 1) text = text->parts.front().get();
    if (text->kind == Doc::Kind::Text) {
        std::string line;
        for (char c : single_line(text->text)) {
            if (c == '|') line += '\\';
            line += c;
        }
        return text_doc(std::move(line));
    }
    return line_doc(std::move(content), true);
}

// Table lines, put together from text and the cells' lines.
class TableLines {
public:
    void add(std::string_view text) { run_ += text; }
    void add(const DocPtr& cell) {
        if (cell->kind == Doc::Kind::Text) {
            run_ += cell->text;
            return;
        }
        flush();
        parts_.push_back(cell);
    }
    DocPtr done() {
        flush();
        return join_docs(std::move(parts_));
    }

private:
    void flush() {
        if (!run_.empty()) parts_.push_back(text_doc(std::move(run_)));
        run_.clear();
    }
    std::string run_;
    std::vector<DocPtr> parts_;
};

DocPtr row_line(const std::vector<Piece>& cells) {
    TableLines line;
    line.add("|");
    for (const Piece& cell : cells) {
        line.add(" ");
        line.add(cell.doc);
        line.add(" |");
    }
    return line.done();
}

// Turns flowing text into paragraphs between the blocks.
Pieces to_blocks(Pieces pieces) {
    // The blocks take the places of the pieces they come from, which are never fewer: a second
    // list would take as much room again, and a page may hand hundreds of thousands to its body.
    auto out = pieces.begin();
    std::string run;
    auto flush = [&] {
        std::string text = paragraph(run);
        if (!text.empty()) *out++ = block_piece(std::move(text));
        run.clear();
    };
    for (Piece& piece : pieces) {
        switch (piece.kind) {
        case Kind::Inline:
            piece.inline_text.append_to(run);
            break;
        case Kind::Cell:
            run += written(piece.doc) + ' ';
            break;
        case Kind::Item:
            flush();
            *out++ = block_piece(with_marker("- ", piece.doc), true);
            break;
        case Kind::Row:
            flush();
            *out++ = block_piece(row_line(piece.cells));
            break;
        case Kind::Block:
        case Kind::Blocks:
            flush();
            if (&*out != &piece) *out = std::move(piece);
            ++out;
            break;
        }
    }
    flush();
    pieces.keep_first(static_cast<std::size_t>(out - pieces.begin()));
    return pieces;
}

// Blocks handed on as one piece: whoever lists them opens it.
Pieces as_blocks(Pieces blocks) {
    if (blocks.size() <= 1) return blocks;
    Piece piece;
    piece.kind = Kind::Blocks;
    piece.cells.assign(std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    Pieces out;
    out.push_back(std::move(piece));
    return out;
}

// Blocks apart by an empty line; inside a list item a nested list follows on the next line.
DocPtr join_blocks(const Pieces& blocks, bool in_item) {
    std::vector<DocPtr> parts;
    parts.reserve(2 * blocks.size());
    auto add = [&](const Piece& block) {
        if (!parts.empty()) parts.push_back((in_item && block.is_list) ? line_break() : empty_line());
        parts.push_back(block.doc);
    };
    for (const Piece& piece : blocks) {
        if (piece.kind == Kind::Blocks) {
            for_each_block(piece, add);
        } else {
            add(piece);
        }
    }
    return join_docs(std::move(parts));
}

// Emphasis-like markers go around the text, with its outer blanks left outside them. The text is
// not copied: emphasis nested around a long text costs the same at every level.
Pieces wrap(std::string_view marker, Pieces children) {
    if (!all_inline(children)) return children;
    const InlineText text = flowing_text(std::move(children));
    if (text.all_space()) return {inline_piece(text)};
    if (text.size() <= SHORT_TEXT) {
        std::string out = text.lead().str();
        out += marker;
        text.trimmed().append_to(out);
        out += marker;
        text.trail().append_to(out);
        return {inline_piece(std::move(out))};
    }
    const InlineText mark{std::string(marker)};
    return {inline_piece(InlineText::join({text.lead(), mark, text.trimmed(), mark, text.trail()}))};
}

std::string link_destination(std::string_view address) {
    bool plain_form = !address.empty() && std::none_of(address.begin(), address.end(), [](char c) {
        return c == ' ' || c == '<' || c == '>' || c == '(' || c == ')' ||
               static_cast<unsigned char>(c) < 0x20;
    });
    if (plain_form) return std::string(address);
    std::string out = "<";
    for (char c : address) {
        if (c == '<' || c == '>') out += '\\';
        out += (c == '\n') ? ' ' : c;
    }
    return out + ">";
}

std::string link_title(const HtmlNode& node) {
    auto title = node.attribute("title");
    if (!title || title->empty()) return {};
    return " \"" + replace_all(std::string(*title), "\"", "\\\"") + "\"";
}

std::string unescape_text(std::string_view text) {
    return replace_all(replace_all(std::string(text), "\\*", "*"), "\\_", "_");
}

// Whether `text` reads `address` once each "\*" and "\_" is unescaped. Only a text between the
// address's length and twice that can: a longer one, such as all a link holds, is not read.
bool unescapes_to(const InlineText& text, std::string_view address) {
    if (text.size() < address.size() || text.size() > 2 * address.size()) return false;
    return unescape_text(text.str()) == address;
}

// The link goes around the text without copying it, with the text's outer blanks outside it.
Pieces convert_link(const HtmlNode& node, Pieces children) {
    auto href = node.attribute("href");
    if (!href || href->empty() || !all_inline(children)) return children;
    const InlineText text = flowing_text(std::move(children));
    const InlineText core = text.trimmed();
    if (core.empty()) return {inline_piece(text)};
    std::string title = link_title(node);
    bool autolink_safe = std::none_of(href->begin(), href->end(), [](char c) {
        return c == ' ' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20;
    });
    std::vector<InlineText> parts;
    parts.push_back(text.lead());
    if (title.empty() && autolink_safe && href->find(':') != std::string_view::npos && unescapes_to(core, *href)) {
        parts.emplace_back("<" + std::string(*href) + ">");
    } else {
        parts.emplace_back("[");
        parts.push_back(core);
        parts.emplace_back("](" + link_destination(*href) + title + ")");
    }
    parts.push_back(text.trail());
    if (text.size() <= SHORT_TEXT) {
        std::string out;
        for (const InlineText& part : parts) part.append_to(out);
        return {inline_piece(std::move(out))};
    }
    return {inline_piece(InlineText::join(std::move(parts)))};
}

Pieces convert_image(const HtmlNode& node) {
    auto src = node.attribute("src");
    if (!src || src->empty()) return {};
    std::string alt(node.attribute("alt").value_or(""));
    return {inline_piece("![" + collapse_space(alt) + "](" + link_destination(*src) +
                         link_title(node) + ")")};
}

// What code needs to know of its text to fence it: the longest run of backticks in it, and its
// first and last characters.
struct CodeText {
    std::size_t longest_run = 0;
    char first = 0;
    char last = 0;
};

CodeText scan_code(const InlineText& text) {
    CodeText scan;
    std::size_t run = 0;
    bool started = false;
    text.for_each_piece([&](std::string_view piece) {
        if (!started) scan.first = piece.front();
        started = true;
        for (char c : piece) {
            run = (c == '`') ? run + 1 : 0;
            scan.longest_run = std::max(scan.longest_run, run);
        }
        scan.last = piece.back();
    });
    return scan;
}

InlineText code_span(InlineText content) {
    if (content.empty()) return {};
    const CodeText scan = scan_code(content);
    const std::string fence(scan.longest_run + 1, '`');
    const bool pad = scan.first == '`' || scan.last == '`';
    std::string open = fence + (pad ? " " : "");
    std::string close = (pad ? " " : "") + fence;
    if (content.size() <= SHORT_TEXT) {
        content.append_to(open);
        return InlineText(open + close);
    }
    return InlineText::join({InlineText(std::move(open)), std::move(content), InlineText(std::move(close))});
}

std::string code_language(const HtmlTree& tree, const HtmlNode& pre) {
    std::vector<const HtmlNode*> candidates{&pre};
    for (NodeId child : pre.children) {
        if (!tree.node(child).is_text) {
            candidates.push_back(&tree.node(child));
            break;
        }
    }
    for (const HtmlNode* node : candidates) {
        std::string_view classes = node->attribute("class").value_or("");
        std::size_t pos = 0;
        while (pos < classes.size()) {
            while (pos < classes.size() && is_html_space(classes[pos])) ++pos;
            std::size_t end = pos;
            while (end < classes.size() && !is_html_space(classes[end])) ++end;
            std::string_view word = classes.substr(pos, end - pos);
            constexpr std::string_view prefix = "language-";
            if (word.size() > prefix.size() && word.substr(0, prefix.size()) == prefix &&
                word.find('`') == std::string_view::npos) {
                return std::string(word.substr(prefix.size()));
            }
            pos = end;
        }
    }
    return {};
}

DocPtr code_block(InlineText content, std::string_view language) {
    const CodeText scan = scan_code(content);
    const std::string fence(std::max<std::size_t>(3, scan.longest_run + 1), '`');
    if (!content.empty() && scan.last == '\n') content = content.drop_back(1);
    std::string open = fence + std::string(language) + "\n";
    if (content.empty()) return text_doc(open + fence);
    return join_docs({text_doc(std::move(open)), inline_doc(std::move(content)), text_doc("\n" + fence)});
}

Pieces convert_list(const HtmlNode& node, Pieces children) {
    bool ordered = node.name == "ol";
    std::int64_t number = 1;
    if (auto start = node.attribute("start")) {
        std::string value = trim(*start);
        std::int64_t parsed = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (error == std::errc() && end == value.data() + value.size()) number = parsed;
    }
    std::vector<DocPtr> entries;
    std::string run;
    auto add = [&entries](DocPtr entry) {
        if (!entries.empty()) entries.push_back(line_break());
        entries.push_back(std::move(entry));
    };
    auto flush = [&] {
        std::string text = paragraph(run);
        if (!text.empty()) add(text_doc(std::move(text)));
        run.clear();
    };
    for (Piece& piece : opened(std::move(children))) {
        if (piece.kind == Kind::Item) {
            flush();
            std::string marker = ordered ? std::to_string(number++) + ". " : "- ";
            add(with_marker(marker, piece.doc));
        } else if (piece.kind == Kind::Inline) {
            piece.inline_text.append_to(run);
        } else if (piece.kind == Kind::Cell) {
            run += written(piece.doc);
        } else {
            flush();
            Pieces one;
            one.push_back(std::move(piece));
            add(join_blocks(to_blocks(std::move(one)), false));
        }
    }
    flush();
    if (entries.empty()) return {};
    return {block_piece(join_docs(std::move(entries)), true)};
}

Align cell_alignment(const HtmlNode& node) {
    std::string value(node.attribute("align").value_or(""));
    if (value.empty()) {
        std::string style(node.attribute("style").value_or(""));
        std::string squeezed;
        for (char c : style) {
            if (!is_html_space(c)) squeezed += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        std::size_t at = squeezed.find("text-align:");
        if (at != std::string::npos) value = squeezed.substr(at + 11);
    }
    for (char& c : value) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (value.rfind("left", 0) == 0) return Align::Left;
    if (value.rfind("right", 0) == 0) return Align::Right;
    if (value.rfind("center", 0) == 0) return Align::Center;
    return Align::None;
}

Pieces convert_cell(const HtmlNode& node, Pieces children) {
    Piece cell;
    cell.kind = Kind::Cell;
    cell.doc = cell_line(join_blocks(to_blocks(std::move(children)), false));
    cell.header = node.name == "th";
    cell.align = cell_alignment(node);
    std::size_t span = 1;
    if (auto colspan = node.attribute("colspan")) {
        std::string value = trim(*colspan);
        std::size_t parsed = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (error == std::errc() && parsed > 0) span = std::min(parsed, MAX_COLUMN_SPAN);
    }
    cell.span = span;
    return {std::move(cell)};
}

Pieces convert_row(Pieces children) {
    Piece row;
    row.kind = Kind::Row;
    for (Piece& piece : opened(std::move(children))) {
        if (piece.kind == Kind::Cell) {
            row.cells.push_back(std::move(piece));
        } else if (piece.kind != Kind::Inline || !piece.inline_text.all_space()) {
            Piece cell;
            cell.kind = Kind::Cell;
            Pieces one;
            one.push_back(std::move(piece));
            cell.doc = cell_line(line_content(std::move(one)));
            row.cells.push_back(std::move(cell));
        }
    }
    return {std::move(row)};
}

Pieces convert_table(Pieces children) {
    Pieces out;
    // The rows gather at the front of the pieces they come from: a second list of them would take
    // as much room again, and a table may have hundreds of thousands.
    Pieces pieces = opened(std::move(children));
    std::size_t count = 0;
    for (Piece& piece : pieces) {
        Piece& next_row = *(pieces.begin() + static_cast<std::ptrdiff_t>(count));
        if (piece.kind == Kind::Row) {
            if (&next_row != &piece) next_row = std::move(piece);
            ++count;
        } else if (piece.kind == Kind::Cell) {
            if (count == 0) {
                Piece row;
                row.kind = Kind::Row;
                row.cells.push_back(std::move(piece));
                next_row = std::move(row);
                ++count;
            } else {
                (&next_row - 1)->cells.push_back(std::move(piece));
            }
        } else if (piece.kind != Kind::Inline || !piece.inline_text.all_space()) {
            Pieces one;
            one.push_back(std::move(piece));
            for (Piece& block : to_blocks(std::move(one))) out.push_back(std::move(block));
        }
    }
    const std::span<Piece> rows = count == 0 ? std::span<Piece>() : std::span<Piece>(&*pieces.begin(), count);
    bool all_empty = std::all_of(rows.begin(), rows.end(), [](const Piece& row) {
        return std::all_of(row.cells.begin(), row.cells.end(),
                           [](const Piece& cell) { return cell.doc->empty; });
    });
    if (all_empty) return out;
    std::size_t columns = 0;
    for (const Piece& row : rows) {
        std::size_t width = 0;
        for (const Piece& cell : row.cells) width += cell.span;
        columns = std::max(columns, width);
    }
    if (columns == 0) return out;
    // Every row is padded to the widest, so the size of the padding is known before anything is
    // written; the cells count when they are.
    std::size_t size = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) size += 2 + 3 * columns;
    check_markdown_size(size + 7 * columns);
    std::vector<Align> aligns(columns, Align::None);
    std::size_t at = 0;
    for (const Piece& cell : rows.front().cells) {
        aligns[at] = cell.align;
        at += cell.span;
    }
    TableLines text;
    // A row's cells go once written: the table's text takes their place as it grows.
    auto write_row = [&](Piece& row) {
        text.add("|");
        std::size_t width = 0;
        for (const Piece& cell : row.cells) {
            text.add(" ");
            text.add(cell.doc);
            text.add(" |");
            for (std::size_t i = 1; i < cell.span; ++i) text.add("  |");
            width += cell.span;
        }
        for (; width < columns; ++width) text.add("  |");
        std::vector<Piece>().swap(row.cells);
    };
    write_row(rows.front());
    text.add("\n|");
    for (Align align : aligns) {
        switch (align) {
        case Align::Left: text.add(" :--- |"); break;
        case Align::Right: text.add(" ---: |"); break;
        case Align::Center: text.add(" :---: |"); break;
        case Align::None: text.add(" --- |"); break;
        }
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        text.add("\n");
        write_row(rows[i]);
    }
    out.push_back(block_piece(text.done()));
    return out;
}

struct Context {
    int pre = 0;   // inside pre: text as written
    int code = 0;  // inside code, kbd or samp: no escaping
};

Pieces convert(const HtmlTree& tree, const HtmlNode& node, Pieces children, const Context& inside) {
    const std::string_view name = node.name;
    const Rule rule = rule_of(name);
    if (rule == Rule::Checkbox) return {inline_piece(checkbox_mark(node))};
    if (inside.pre > 0 || inside.code > 0) {
        // Everything in there is text, which the pre or code element around takes as it is.
        if (rule == Rule::LineBreak) return {inline_piece(inside.pre > 0 ? "\n" : " ")};
        return children;
    }
    switch (rule) {
    case Rule::PassOn:
    case Rule::TableSection:
    case Rule::Checkbox:
        return children;
    case Rule::LineBreak: return {inline_piece("  \n")};
    case Rule::CodeBlock: return {block_piece(code_block(flowing_text(std::move(children)), code_language(tree, node)))};
    case Rule::CodeSpan: return {inline_piece(code_span(flowing_text(std::move(children))))};
    case Rule::Emphasis: return wrap("*", std::move(children));
    case Rule::Strong: return wrap("**", std::move(children));
    case Rule::Strikethrough: return wrap("~~", std::move(children));
    case Rule::Link: return convert_link(node, std::move(children));
    case Rule::Image: return convert_image(node);
    case Rule::Heading: {
        // Made one line here, once: a heading inside this one is part of this line.
        DocPtr content = line_content(std::move(children));
        if (content->blank) return {};
        const std::size_t level = static_cast<std::size_t>(name[1] - '0');
        return {block_piece(join_docs({text_doc(std::string(level, '#') + " "), line_doc(std::move(content), false)}))};
    }
    case Rule::ThematicBreak: return {block_piece("---")};
    case Rule::Quote: {
        DocPtr content = join_blocks(to_blocks(std::move(children)), false);
        if (content->empty) return {};
        return {block_piece(prefixed_doc(std::move(content), {"> ", ">", "> ", ">"}))};
    }
    case Rule::List: return convert_list(node, std::move(children));
    case Rule::ListItem: {
        Piece item;
        item.kind = Kind::Item;
        item.doc = join_blocks(to_blocks(std::move(children)), true);
        return {std::move(item)};
    }
    case Rule::DefinitionList: {
        std::vector<DocPtr> lines;
        for (const Piece& block : opened(to_blocks(std::move(children)))) {
            if (!lines.empty()) lines.push_back(line_break());
            lines.push_back(block.doc);
        }
        if (lines.empty()) return {};
        return {block_piece(join_docs(std::move(lines)))};
    }
    case Rule::Term: {
        DocPtr content = line_content(std::move(children));
        if (content->blank) return {};
        return {block_piece(line_doc(std::move(content), false))};
    }
    case Rule::Definition: {
        DocPtr content = join_blocks(to_blocks(std::move(children)), false);
        if (content->empty) return {};
        return {block_piece(with_marker(":   ", std::move(content)))};
    }
    case Rule::Table: return convert_table(std::move(children));
    case Rule::Row: return convert_row(std::move(children));
    case Rule::Cell: return convert_cell(node, std::move(children));
    case Rule::Caption: return to_blocks(std::move(children));
    case Rule::Block: return as_blocks(to_blocks(std::move(children)));
    }
    return children;
}

Piece text_piece(std::string_view text, const Context& inside) {
    if (inside.pre > 0) return inline_piece(std::string(text));
    if (inside.code > 0) return inline_piece(collapse_space(text));
    return inline_piece(escape_text(collapse_space(text)));
}

// Whether short texts side by side may become one piece in this element: everywhere but directly
// in tables and rows, where each piece of text that is not white space makes a cell of its own.
bool joins_short_texts(const HtmlNode& element) {
    const Rule rule = rule_of(element.name);
    return rule != Rule::Table && rule != Rule::TableSection && rule != Rule::Row;
}

// A piece to the end of an element's pieces. A short text after a text joins it: a page of a
// million line breaks then holds one piece, not a million. Only short ones: a long text is never
// copied onto another.
void add_piece(Pieces& pieces, Piece piece, bool join) {
    if (join && piece.kind == Kind::Inline && piece.inline_text.size() <= SHORT_TEXT && !pieces.empty() &&
        pieces.back().kind == Kind::Inline && pieces.back().inline_text.absorb(piece.inline_text)) {
        return;
    }
    pieces.push_back(std::move(piece));
}

}  // namespace

std::vector<std::string_view> markdown_element_names() {
    std::vector<std::string_view> names;
    for (const ElementRule& rule : ELEMENT_RULES) names.push_back(rule.name);
    return names;
}

std::string checkbox_mark(const HtmlNode& input) {
    if (input.attribute("type") != std::optional<std::string_view>("checkbox")) return {};
    return input.attribute("checked") ? "[x] " : "[ ] ";
}

std::string write_markdown(const HtmlTree& tree, NodeId from) {
    struct Frame {
        NodeId id;
        std::size_t next = 0;
        Pieces pieces;
    };
    Context inside;
    std::vector<Frame> stack;
    auto open = [&](NodeId id) {
        stack.push_back({id, 0, {}});
        // An element of many children takes room for their pieces at once: grown piece by piece,
        // its list would be moved again and again.
        const std::size_t children = tree.node(id).children.size();
        if (children > 16) stack.back().pieces.reserve(children);
    };
    open(from);
    while (true) {
        Frame& frame = stack.back();
        const HtmlNode& node = tree.node(frame.id);
        if (frame.next < node.children.size()) {
            NodeId child_id = node.children[frame.next++];
            const HtmlNode& child = tree.node(child_id);
            if (child.is_text) {
                add_piece(frame.pieces, text_piece(child.text, inside), joins_short_texts(node));
                continue;
            }
            if (child.name == "pre") ++inside.pre;
            if (is_code(child.name)) ++inside.code;
            open(child_id);
            continue;
        }
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) return written(join_blocks(to_blocks(std::move(done.pieces)), false));
        if (node.name == "pre") --inside.pre;
        if (is_code(node.name)) --inside.code;
        Pieces converted = convert(tree, node, std::move(done.pieces), inside);
        // The smaller side moves: what passes through many elements is not moved at each.
        Pieces& into = stack.back().pieces;
        const bool joins = joins_short_texts(tree.node(stack.back().id));
        if (into.size() >= converted.size()) {
            for (Piece& piece : converted) add_piece(into, std::move(piece), joins);
        } else {
            for (auto it = into.rbegin(); it != into.rend(); ++it) converted.push_front(std::move(*it));
            into = std::move(converted);
        }
    }
}

}  // namespace pagewell::exchange
