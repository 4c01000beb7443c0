#include "exchange/markdown_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pagewell::exchange {
namespace {

enum class Kind {
    Inline,  // text that flows into the surrounding paragraph
    Block,   // finished lines: a paragraph, heading, list, quote, code block or table
    Item,    // a list item's content, waiting for its list to give it a marker
    Cell,    // a table cell, waiting for its row
    Row,     // a table row, waiting for its table
};

enum class Align { None, Left, Right, Center };

struct Piece {
    Kind kind = Kind::Inline;
    std::string text;
    bool is_list = false;       // a Block that is a list: it follows an item's text on the next line
    bool header = false;        // a Cell from th
    Align align = Align::None;  // a Cell's alignment
    std::size_t span = 1;       // a Cell's column span
    std::vector<Piece> cells;   // a Row's cells
};
using Pieces = std::vector<Piece>;

// HTML limits column spans to this; larger values would only blow up the table.
constexpr std::size_t MAX_COLUMN_SPAN = 1000;

Piece inline_piece(std::string text) {
    Piece piece;
    piece.text = std::move(text);
    return piece;
}

Piece block_piece(std::string text, bool is_list = false) {
    Piece piece;
    piece.kind = Kind::Block;
    piece.text = std::move(text);
    piece.is_list = is_list;
    return piece;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_block_container(std::string_view name) {
    return one_of(name, {"address", "article", "aside", "body", "center", "details", "dialog",
                         "div", "fieldset", "figcaption", "figure", "footer", "form", "header",
                         "hgroup", "html", "legend", "main", "nav", "p", "search", "section",
                         "summary"});
}

bool is_code(std::string_view name) { return one_of(name, {"code", "kbd", "samp"}); }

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

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Everything the pieces hold, as one run of text.
std::string plain(const Pieces& pieces) {
    std::string text;
    for (const Piece& piece : pieces) {
        if (piece.kind == Kind::Block || piece.kind == Kind::Item) {
            if (!text.empty() && text.back() != '\n') text += '\n';
            text += piece.text;
            text += '\n';
        } else if (piece.kind == Kind::Row) {
            for (const Piece& cell : piece.cells) text += cell.text + ' ';
        } else {
            text += piece.text;
        }
    }
    return text;
}

// One line: for headings and table cells.
std::string single_line(std::string_view text) { return trim(collapse_space(text)); }

bool all_inline(const Pieces& pieces) {
    return std::all_of(pieces.begin(), pieces.end(),
                       [](const Piece& p) { return p.kind == Kind::Inline; });
}

// Lines after the first indented by `width` blanks (empty lines stay empty), the first after
// `marker`.
std::string with_marker(std::string_view marker, std::string_view content) {
    if (content.empty()) return trim(marker);
    std::string indent(marker.size(), ' ');
    std::string out;
    bool first = true;
    for (std::string_view line : split_lines(content)) {
        if (!first) out += '\n';
        if (first) {
            out += marker;
            out += line;
        } else if (!line.empty()) {
            out += indent;
            out += line;
        }
        first = false;
    }
    return out;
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

std::string row_line(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += ' ' + cell + " |";
    return line;
}

// Turns flowing text into paragraphs between the blocks.
Pieces to_blocks(Pieces pieces) {
    Pieces blocks;
    std::string run;
    auto flush = [&] {
        std::string text = paragraph(run);
        if (!text.empty()) blocks.push_back(block_piece(std::move(text)));
        run.clear();
    };
    for (Piece& piece : pieces) {
        switch (piece.kind) {
        case Kind::Inline:
            run += piece.text;
            break;
        case Kind::Cell:
            run += piece.text + ' ';
            break;
        case Kind::Item:
            flush();
            blocks.push_back(block_piece(with_marker("- ", piece.text), true));
            break;
        case Kind::Row: {
            flush();
            std::vector<std::string> cells;
            for (const Piece& cell : piece.cells) cells.push_back(cell.text);
            blocks.push_back(block_piece(row_line(cells)));
            break;
        }
        case Kind::Block:
            flush();
            blocks.push_back(std::move(piece));
            break;
        }
    }
    flush();
    return blocks;
}

// Blocks apart by an empty line; inside a list item a nested list follows on the next line.
std::string join_blocks(const Pieces& blocks, bool in_item) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) out += (in_item && blocks[i].is_list) ? "\n" : "\n\n";
        out += blocks[i].text;
    }
    return out;
}

// Emphasis-like markers go around the text, with its outer blanks left outside them.
Pieces wrap(std::string_view marker, Pieces children) {
    if (!all_inline(children)) return children;
    std::string text = plain(children);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_html_space(text[begin])) ++begin;
    while (end > begin && is_html_space(text[end - 1])) --end;
    if (begin == end) return {inline_piece(std::move(text))};
    std::string out = text.substr(0, begin);
    out += marker;
    out += text.substr(begin, end - begin);
    out += marker;
    out += text.substr(end);
    return {inline_piece(std::move(out))};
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

Pieces convert_link(const HtmlNode& node, Pieces children) {
    auto href = node.attribute("href");
    if (!href || href->empty() || !all_inline(children)) return children;
    std::string text = plain(children);
    std::string core = trim(text);
    if (core.empty()) return {inline_piece(std::move(text))};
    std::size_t lead = text.find_first_not_of(" \t\n\r\f");
    std::size_t tail = text.find_last_not_of(" \t\n\r\f") + 1;
    std::string title = link_title(node);
    std::string link;
    bool autolink_safe = std::none_of(href->begin(), href->end(), [](char c) {
        return c == ' ' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20;
    });
    if (title.empty() && autolink_safe && unescape_text(core) == *href &&
        href->find(':') != std::string_view::npos) {
        link = "<" + std::string(*href) + ">";
    } else {
        link = "[" + core + "](" + link_destination(*href) + title + ")";
    }
    return {inline_piece(text.substr(0, lead) + link + text.substr(tail))};
}

Pieces convert_image(const HtmlNode& node) {
    auto src = node.attribute("src");
    if (!src || src->empty()) return {};
    std::string alt(node.attribute("alt").value_or(""));
    return {inline_piece("![" + collapse_space(alt) + "](" + link_destination(*src) +
                         link_title(node) + ")")};
}

std::string code_span(std::string_view content) {
    if (content.empty()) return {};
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : content) {
        run = (c == '`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::string fence(longest + 1, '`');
    bool pad = content.front() == '`' || content.back() == '`';
    std::string space = pad ? " " : "";
    return fence + space + std::string(content) + space + fence;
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

std::string code_block(std::string content, std::string_view language) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : content) {
        run = (c == '`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    if (!content.empty() && content.back() == '\n') content.pop_back();
    std::string out = fence + std::string(language) + "\n";
    if (!content.empty()) out += content + "\n";
    return out + fence;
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
    std::vector<std::string> entries;
    std::string run;
    auto flush = [&] {
        std::string text = paragraph(run);
        if (!text.empty()) entries.push_back(std::move(text));
        run.clear();
    };
    for (const Piece& piece : children) {
        if (piece.kind == Kind::Item) {
            flush();
            std::string marker = ordered ? std::to_string(number++) + ". " : "- ";
            entries.push_back(with_marker(marker, piece.text));
        } else if (piece.kind == Kind::Inline || piece.kind == Kind::Cell) {
            run += piece.text;
        } else {
            flush();
            Pieces one;
            one.push_back(piece);
            entries.push_back(join_blocks(to_blocks(std::move(one)), false));
        }
    }
    flush();
    if (entries.empty()) return {};
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += '\n';
        text += entries[i];
    }
    return {block_piece(std::move(text), true)};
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
    cell.text = replace_all(single_line(join_blocks(to_blocks(std::move(children)), false)), "|",
                            "\\|");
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
    for (Piece& piece : children) {
        if (piece.kind == Kind::Cell) {
            row.cells.push_back(std::move(piece));
        } else if (piece.kind != Kind::Inline || !trim(piece.text).empty()) {
            Piece cell;
            cell.kind = Kind::Cell;
            Pieces one;
            one.push_back(std::move(piece));
            cell.text = replace_all(single_line(plain(one)), "|", "\\|");
            row.cells.push_back(std::move(cell));
        }
    }
    return {std::move(row)};
}

Pieces convert_table(Pieces children) {
    Pieces out;
    std::vector<Piece> rows;
    for (Piece& piece : children) {
        if (piece.kind == Kind::Row) {
            rows.push_back(std::move(piece));
        } else if (piece.kind == Kind::Cell) {
            if (rows.empty()) rows.emplace_back().kind = Kind::Row;
            rows.back().cells.push_back(std::move(piece));
        } else if (piece.kind != Kind::Inline || !trim(piece.text).empty()) {
            Pieces one;
            one.push_back(std::move(piece));
            for (Piece& block : to_blocks(std::move(one))) out.push_back(std::move(block));
        }
    }
    bool all_empty = std::all_of(rows.begin(), rows.end(), [](const Piece& row) {
        return std::all_of(row.cells.begin(), row.cells.end(),
                           [](const Piece& cell) { return cell.text.empty(); });
    });
    if (all_empty) return out;
    std::size_t columns = 0;
    for (const Piece& row : rows) {
        std::size_t width = 0;
        for (const Piece& cell : row.cells) width += cell.span;
        columns = std::max(columns, width);
    }
    if (columns == 0) return out;
    std::vector<std::vector<std::string>> grid;
    std::vector<Align> aligns(columns, Align::None);
    for (const Piece& row : rows) {
        std::vector<std::string> line;
        for (const Piece& cell : row.cells) {
            if (&row == &rows.front()) aligns[line.size()] = cell.align;
            line.push_back(cell.text);
            for (std::size_t i = 1; i < cell.span; ++i) line.emplace_back();
        }
        line.resize(columns);
        grid.push_back(std::move(line));
    }
    std::string text = row_line(grid.front()) + "\n|";
    for (Align align : aligns) {
        switch (align) {
        case Align::Left: text += " :--- |"; break;
        case Align::Right: text += " ---: |"; break;
        case Align::Center: text += " :---: |"; break;
        case Align::None: text += " --- |"; break;
        }
    }
    for (std::size_t i = 1; i < grid.size(); ++i) text += "\n" + row_line(grid[i]);
    out.push_back(block_piece(std::move(text)));
    return out;
}

struct Context {
    int pre = 0;   // inside pre: text as written
    int code = 0;  // inside code, kbd or samp: no escaping
};

Pieces convert(const HtmlTree& tree, const HtmlNode& node, Pieces children, const Context& inside) {
    const std::string& name = node.name;
    if (name == "input") return {inline_piece(checkbox_mark(node))};
    if (inside.pre > 0 || inside.code > 0) {
        if (name == "br") return {inline_piece(inside.pre > 0 ? "\n" : " ")};
        return {inline_piece(plain(children))};
    }
    if (name == "br") return {inline_piece("  \n")};
    if (name == "pre") return {block_piece(code_block(plain(children), code_language(tree, node)))};
    if (is_code(name)) return {inline_piece(code_span(plain(children)))};
    if (name == "em" || name == "i") return wrap("*", std::move(children));
    if (name == "strong" || name == "b") return wrap("**", std::move(children));
    if (name == "s" || name == "del" || name == "strike") return wrap("~~", std::move(children));
    if (name == "a") return convert_link(node, std::move(children));
    if (name == "img") return convert_image(node);
    if (is_heading(name)) {
        std::string text = single_line(plain(children));
        if (text.empty()) return {};
        return {block_piece(std::string(static_cast<std::size_t>(name[1] - '0'), '#') + " " + text)};
    }
    if (name == "hr") return {block_piece("---")};
    if (name == "blockquote") {
        std::string content = join_blocks(to_blocks(std::move(children)), false);
        if (content.empty()) return {};
        std::string text;
        bool first = true;
        for (std::string_view line : split_lines(content)) {
            if (!first) text += '\n';
            text += line.empty() ? ">" : "> " + std::string(line);
            first = false;
        }
        return {block_piece(std::move(text))};
    }
    if (one_of(name, {"ul", "ol", "menu", "dir"})) return convert_list(node, std::move(children));
    if (name == "li") {
        Piece item;
        item.kind = Kind::Item;
        item.text = join_blocks(to_blocks(std::move(children)), true);
        return {std::move(item)};
    }
    if (name == "dl") {
        Pieces blocks = to_blocks(std::move(children));
        std::string text;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i > 0) text += '\n';
            text += blocks[i].text;
        }
        if (text.empty()) return {};
        return {block_piece(std::move(text))};
    }
    if (name == "dt") {
        std::string text = single_line(plain(children));
        if (text.empty()) return {};
        return {block_piece(std::move(text))};
    }
    if (name == "dd") {
        std::string content = join_blocks(to_blocks(std::move(children)), false);
        if (content.empty()) return {};
        return {block_piece(with_marker(":   ", content))};
    }
    if (name == "table") return convert_table(std::move(children));
    if (name == "tr") return convert_row(std::move(children));
    if (name == "td" || name == "th") return convert_cell(node, std::move(children));
    if (name == "caption") return to_blocks(std::move(children));
    if (is_block_container(name)) return to_blocks(std::move(children));
    return children;  // thead, tbody, span, font and every other element: only their content
}

Piece text_piece(const std::string& text, const Context& inside) {
    if (inside.pre > 0) return inline_piece(text);
    if (inside.code > 0) return inline_piece(collapse_space(text));
    return inline_piece(escape_text(collapse_space(text)));
}

}  // namespace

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
    stack.push_back({from, 0, {}});
    while (true) {
        Frame& frame = stack.back();
        const HtmlNode& node = tree.node(frame.id);
        if (frame.next < node.children.size()) {
            NodeId child_id = node.children[frame.next++];
            const HtmlNode& child = tree.node(child_id);
            if (child.is_text) {
                frame.pieces.push_back(text_piece(child.text, inside));
                continue;
            }
            if (child.name == "pre") ++inside.pre;
            if (is_code(child.name)) ++inside.code;
            stack.push_back({child_id, 0, {}});
            continue;
        }
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) return join_blocks(to_blocks(std::move(done.pieces)), false);
        if (node.name == "pre") --inside.pre;
        if (is_code(node.name)) --inside.code;
        Pieces converted = convert(tree, node, std::move(done.pieces), inside);
        Pieces& into = stack.back().pieces;
        for (Piece& piece : converted) into.push_back(std::move(piece));
    }
}

}  // namespace pagewell::exchange
