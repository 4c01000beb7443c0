#include "updates/changelog_text.h"

#include "text/whitespace.h"
#include "updates/markdown_tokens.h"

#include <vector>

namespace pagewell::updates {

namespace {

// A paragraph's or heading's inline content: its texts, code, HTML and image descriptions, with a
// line feed for every line break.
std::string inline_text(const std::vector<InlineToken>& tokens) {
    std::string out;
    for (const InlineToken& token : tokens) {
        if (token.type == "text" || token.type == "code_inline" || token.type == "html_inline" ||
            token.type == "image") {
            out += token.content;
        } else if (token.type == "softbreak" || token.type == "hardbreak") {
            out += '\n';
        }
    }
    return out;
}

std::string without_final_line_feeds(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Runs of three or more line feeds become two.
std::string shorten_blank_runs(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (char c : text) {
        run = c == '\n' ? run + 1 : 0;
        if (run <= 2)
            out += c;
    }
    return out;
}

}  // namespace

std::string strip_markdown(std::string_view text) {
    std::vector<std::string> lines;
    // An item's marker waits here for the next text, which may come several blocks later.
    std::string pending_prefix;
    for (const BlockToken& token : markdown_tokens(text)) {
        if (token.type == "list_item_open") {
            std::string marker = token.info.empty() ? std::string("\u2022 ") : token.info + token.markup + " ";
            pending_prefix.clear();
            for (int step = 0; step < token.level / 2; ++step)
                pending_prefix += "  ";
            pending_prefix += marker;
        } else if (token.type == "inline") {
            lines.push_back(pending_prefix + inline_text(token.children));
            pending_prefix.clear();
        } else if (token.type == "fence" || token.type == "code_block" || token.type == "html_block") {
            lines.push_back(without_final_line_feeds(token.content));
        }
        if (token.level == 0 && token.nesting != 1)
            lines.emplace_back();
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return text::strip(shorten_blank_runs(joined));
}

}  // namespace pagewell::updates
