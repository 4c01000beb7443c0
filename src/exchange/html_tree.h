#pragma once

// A web page as a light tree of elements and text, as the page writes its tags: elements that the
// HTML parser supplies on its own (html, head, body, tbody and the like when the page lacks them)
// are left out and their content takes their place. Comments and declarations are dropped.
//
// Nodes live in one vector and refer to each other by index, so no part of the tree is freed or
// walked recursively: an imported page is outside input, and its depth must not reach the stack.

#include "exchange/html_nesting.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::exchange {

// A page refused: before it is parsed, when it is nested too deeply or holds too many elements or
// attributes (see html_nesting.h for the limits); while it is converted, when it would make a note
// of more than 64 MiB (markdown_writer.h).
class PageTooComplexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using NodeId = std::size_t;

// Names, texts, attributes and child lists are views of storage that the tree holds for all of
// its nodes at once: a page's tree takes some 90 bytes a node, not one allocation after another.
struct HtmlNode {
    bool is_text = false;
    std::string_view name;  // an element's lower-case tag name
    std::string_view text;  // a text piece, character references decoded
    std::span<const std::pair<std::string_view, std::string_view>> attributes;  // lower-case names, as written
    std::span<NodeId> children;
    NodeId parent = 0;

    std::optional<std::string_view> attribute(std::string_view attribute_name) const;
};

class HtmlTree {
public:
    static constexpr NodeId ROOT = 0;  // the document: holds the page's top-level nodes

    // Throws PageTooComplexError for a page that passes one of the parser's limits.
    static HtmlTree parse(std::string_view page);
    static HtmlTree parse(std::string_view page, const PageLimits& limits);

    const HtmlNode& node(NodeId id) const { return nodes_[id]; }
    HtmlNode& node(NodeId id) { return nodes_[id]; }

    // The subtree below `from` (itself excluded) in document order.
    std::vector<NodeId> descendants(NodeId from) const;

    // What a walk does after visiting a node.
    enum class Walk { into, past, stop };  // into its children, past them, or no further at all
    // Visits the subtree below `from` (itself excluded) in document order, without a list of it:
    // `visit(id)` returns a Walk.
    template <class Visit>
    void walk(NodeId from, Visit&& visit) const;

    // The first element named `name` below `from`, in document order.
    std::optional<NodeId> find_first(NodeId from, std::string_view name) const;
    // The first element of any name below `from`, in document order.
    std::optional<NodeId> first_element(NodeId from) const;

    // Unlinks every element with one of these names, with its content.
    void remove_elements(std::initializer_list<std::string_view> names);

    // Unlinks one node (with its content) from wherever it stands.
    void remove(NodeId id);

    // The text pieces below `from` in document order, joined unchanged.
    std::string full_text(NodeId from) const;

    // The text pieces below `from`, each stripped of white space, empty ones left out, joined.
    std::string stripped_text(NodeId from) const;

    HtmlTree(HtmlTree&&) = default;
    HtmlTree& operator=(HtmlTree&&) = default;

private:
    HtmlTree() = default;
    // The tree from the parser's, written out flat (html_tree.cpp).
    static HtmlTree from_flat(std::string flat, std::size_t count, std::size_t attributes);

    // What the nodes' views show; moving the tree moves none of it.
    std::unique_ptr<const std::string> flat_;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;
    std::vector<NodeId> children_;
    std::vector<HtmlNode> nodes_;
};

template <class Visit>
void HtmlTree::walk(NodeId from, Visit&& visit) const {
    // Each open node with the position of its next child: no recursion, however deep the page.
    std::vector<std::pair<NodeId, std::size_t>> open{{from, 0}};
    while (!open.empty()) {
        auto& [id, next] = open.back();
        const std::span<NodeId> children = nodes_[id].children;
        if (next == children.size()) {
            open.pop_back();
            continue;
        }
        const NodeId child = children[next++];
        const Walk then = visit(child);
        if (then == Walk::stop) return;
        if (then == Walk::into && !nodes_[child].children.empty()) open.emplace_back(child, 0);
    }
}

}  // namespace pagewell::exchange
