#include "exchange/html_to_markdown.h"

#include "exchange/html_tree.h"
#include "exchange/markdown_writer.h"
#include "text/unicode.h"
#include "text/whitespace.h"

#include <optional>

namespace pagewell::exchange {
namespace {

// The one block of a page that shows a note's text as typed, if the body is just that.
std::optional<NodeId> typed_text_block(const HtmlTree& tree, NodeId body) {
    std::optional<NodeId> block;
    for (NodeId child : tree.node(body).children) {
        if (tree.node(child).is_text) continue;
        if (block) return std::nullopt;
        block = child;
    }
    if (!block) return std::nullopt;
    std::string_view style = tree.node(*block).attribute("style").value_or("");
    if (style.find("pre-wrap") == std::string_view::npos) return std::nullopt;
    return block;
}

// White space off both ends where the text stands: a note made from a page may be up to 64 MiB,
// and is not copied for this. Characters are read one at a time (the text is UTF-8, as the parser
// writes it).
std::string stripped(std::string markdown) {
    auto is_space_at = [&markdown](std::size_t at, std::size_t length) {
        const std::u32string c = text::to_u32(std::string_view(markdown).substr(at, length));
        return c.size() == 1 && text::is_space(c[0]);
    };
    auto length_at = [&markdown](std::size_t at) -> std::size_t {
        const auto lead = static_cast<unsigned char>(markdown[at]);
        return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    };
    std::size_t begin = 0;
    while (begin < markdown.size()) {
        const std::size_t length = std::min(length_at(begin), markdown.size() - begin);
        if (!is_space_at(begin, length)) break;
        begin += length;
    }
    std::size_t end = markdown.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(markdown[start]) & 0xC0) == 0x80) --start;
        if (!is_space_at(start, end - start)) break;
        end = start;
    }
    markdown.erase(end);
    markdown.erase(0, begin);
    return markdown;
}

}  // namespace

std::string html_to_markdown(std::string_view page) { return html_to_markdown(page, page_limits(page.size())); }

std::string html_to_markdown(std::string_view page, const PageLimits& limits) {
    HtmlTree tree = HtmlTree::parse(page, limits);

    std::optional<std::string> title;
    if (auto element = tree.find_first(HtmlTree::ROOT, "title")) {
        title = tree.stripped_text(*element);
    }

    tree.remove_elements({"head", "script", "style", "template"});

    NodeId body = tree.find_first(HtmlTree::ROOT, "body").value_or(HtmlTree::ROOT);

    if (title) {
        const std::optional<NodeId> first = tree.first_element(body);
        if (first && tree.node(*first).name == "h1" && tree.stripped_text(*first) == *title) tree.remove(*first);
    }

    if (auto block = typed_text_block(tree, body)) {
        for (NodeId id : tree.descendants(*block)) {
            HtmlNode& node = tree.node(id);
            if (!node.is_text && node.name == "br") {
                node.is_text = true;
                node.text = "\n";
            }
        }
        return tree.full_text(*block);
    }

    return stripped(write_markdown(tree, body));
}

}  // namespace pagewell::exchange
