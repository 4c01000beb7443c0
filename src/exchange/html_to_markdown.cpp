#include "exchange/html_to_markdown.h"

#include "exchange/html_tree.h"
#include "exchange/markdown_writer.h"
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

}  // namespace

std::string html_to_markdown(std::string_view page) { return html_to_markdown(page, PageLimits()); }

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

    return text::strip(write_markdown(tree, body));
}

}  // namespace pagewell::exchange
