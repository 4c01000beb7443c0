#pragma once

// Finished Markdown lines for the Markdown writer (markdown_writer.h), put together without
// copying, and written out in one pass.

#include "exchange/inline_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::exchange::lines {

// Throws PageTooComplexError when the Markdown would pass 64 MiB.
void check_markdown_size(std::size_t size);

// How the lines of a quote, list item or definition begin: the first line and the others,
// each with a form for an empty line.
struct LinePrefix {
    std::string first;
    std::string first_empty;
    std::string rest;
    std::string rest_empty;
};

// The white space of HTML text: blank, tab, line feed, carriage return, form feed.
inline bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Finished Markdown lines, put together without copying: text, flowing text as it came, a row of
// parts, a part whose every line gets a prefix when the whole is written out, or a part written as
// one line (white space collapsed and trimmed): a heading's or a term's, or a table cell's, where
// "|" is escaped as well. A quote, a list item, a heading or a table cell around a long text costs
// one node, not a copy of the text, however deep they nest: the text is copied once, as the whole
// is written out.
struct Doc;
using DocPtr = std::shared_ptr<const Doc>;

struct Doc {
    enum class Kind : std::uint8_t { Text, Inline, Join, Prefixed, Line } kind = Kind::Text;
    bool empty = true;
    bool blank = true;  // it writes nothing but white space, if anything
    bool cell = false;  // Line: a table cell's, where each "|" gets a backslash
    std::string text;
    std::unique_ptr<const InlineText> inline_text;  // Inline
    std::vector<DocPtr> parts;  // Join: in order; Prefixed and Line: the one part
    std::unique_ptr<const LinePrefix> prefix;  // Prefixed

    Doc() = default;
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    // Parts that go with this one are taken apart one by one: nesting as deep as the page's never
    // unwinds on the call stack.
    ~Doc();
};

DocPtr text_doc(std::string text);
// Flowing text as it came, written out with the lines around it.
DocPtr inline_doc(InlineText text);
DocPtr join_docs(std::vector<DocPtr> parts);
// Every line of `content` (not empty) with its prefix.
DocPtr prefixed_doc(DocPtr content, LinePrefix prefix);
// `content` written as one line: for a heading or a term, or (`cell`) a table cell.
DocPtr line_doc(DocPtr content, bool cell);

// The Markdown of `doc`, on its own.
std::string written(const DocPtr& doc);

// Shared nodes: a line break, an empty line between blocks, a blank.
const DocPtr& line_break();
const DocPtr& empty_line();
const DocPtr& blank();

}  // namespace pagewell::exchange::lines
