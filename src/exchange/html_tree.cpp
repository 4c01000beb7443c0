#include "exchange/html_tree.h"

#include "exchange/html_nesting.h"
#include "exchange/html_parser_memory.h"
#include "exchange/html_references.h"
#include "exchange/html_parser_input.h"
#include "text/whitespace.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>

namespace pagewell::exchange {
namespace {

std::string element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data, piece.length);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::string(name_before_parser_input(name));
}

// The parser keeps a copy of its whole stack of open elements with every parse error it
// records: a page of stray tags inside deep nesting would take memory in the square of its size.
// Nothing reads the errors, so none are kept.
GumboOptions parser_options() {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return options;
}

const GumboOptions PARSER_OPTIONS = parser_options();

constexpr char FLAT_ELEMENT = 'e';
constexpr char FLAT_TEXT = 't';
constexpr char FLAT_END = '/';

// The parser's tree as a list of records in document order: an element the page wrote is
// FLAT_ELEMENT, its name and attributes, then its content and FLAT_END; a text is FLAT_TEXT and
// its text. Lengths and counts are written seven bits to a byte, most pages' in one.
std::string flat_parse(const std::string& html, bool marked, std::size_t& count, std::size_t& attributes) {
    // The parser's tree goes with its memory, all at once: never through the parser's own free,
    // which recurses as deep as the tree.
    HtmlParserMemory memory;
    const GumboOptions options = memory.options(PARSER_OPTIONS);
    const GumboOutput* output = gumbo_parse_with_options(&options, html.c_str(), html.size());
    if (output == nullptr) throw std::runtime_error("The web page could not be parsed.");

    auto restored = [marked](std::string text) {
        if (marked) restore_marked_references(text);
        return text;
    };

    std::string flat;
    auto add_number = [&flat](std::size_t number) {
        while (number >= 0x80) {
            flat += static_cast<char>(0x80 | (number & 0x7F));
            number >>= 7;
        }
        flat += static_cast<char>(number);
    };
    auto add_text = [&](std::string_view text) {
        add_number(text.size());
        flat += text;
    };

    struct Pending {
        const GumboVector* children;
        unsigned next;
        bool written;  // an element of the page's own, whose end goes out after its content
    };
    std::vector<Pending> pending{{&output->document->v.document.children, 0, false}};
    while (!pending.empty()) {
        Pending& top = pending.back();
        if (top.next >= top.children->length) {
            if (top.written) flat += FLAT_END;
            pending.pop_back();
            continue;
        }
        const auto* source = static_cast<const GumboNode*>(top.children->data[top.next++]);
        switch (source->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = source->v.element;
            // An element the parser supplied is left out; its content takes its place.
            const bool written = element.original_tag.length != 0;
            if (written) {
                ++count;
                flat += FLAT_ELEMENT;
                add_text(element_name(element));
                add_number(element.attributes.length);
                attributes += element.attributes.length;
                for (unsigned i = 0; i < element.attributes.length; ++i) {
                    const auto* attribute =
                        static_cast<const GumboAttribute*>(element.attributes.data[i]);
                    add_text(attribute->name);
                    add_text(restored(attribute->value));
                }
            }
            pending.push_back({&element.children, 0, written});
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            ++count;
            flat += FLAT_TEXT;
            add_text(restored(source->v.text.text));
            break;
        default:
            break;  // comments and the document node
        }
    }
    return flat;
}

}  // namespace

std::optional<std::string_view> HtmlNode::attribute(std::string_view attribute_name) const {
    for (const auto& [key, value] : attributes) {
        if (key == attribute_name) return std::string_view(value);
    }
    return std::nullopt;
}

HtmlTree HtmlTree::parse(std::string_view page) { return parse(page, page_limits(page.size())); }

HtmlTree HtmlTree::parse(std::string_view page, const PageLimits& limits) {
    std::string html = parser_input(page);
    // The parser never sees a page it would take long to build.
    std::vector<PageRange> decoded;
    const PageShape shape = measure_page(html, limits, &decoded);
    const struct {
        std::size_t measured;
        std::size_t limit;
        const char* what;
        const char* unit;
    } checks[] = {
        {shape.depth, limits.depth, "is nested too deeply", " levels"},
        {shape.attributes_per_tag, limits.attributes_per_tag,
         "has too many attributes on one tag", ""},
        {shape.elements, limits.elements, "has too many elements", ""},
        {shape.attributes, limits.attributes, "has too many attributes", ""},
    };
    for (const auto& check : checks) {
        if (check.measured > check.limit) {
            throw PageTooComplexError(std::string("The web page ") + check.what + " (more than " +
                                      std::to_string(check.limit) + check.unit + ").");
        }
    }
    const bool marked = !decoded.empty();
    if (marked) html = mark_lossy_references(html, decoded);

    // The parser's tree, held in its own memory, is written out flat first and goes, memory and
    // all, before the tree is built: side by side, the two took more than twice the room of either.
    std::size_t count = 1;
    std::size_t attributes = 0;
    std::string flat = flat_parse(html, marked, count, attributes);
    html = {};
    return from_flat(std::move(flat), count, attributes);
}

HtmlTree HtmlTree::from_flat(std::string flat_records, std::size_t count, std::size_t attributes) {
    HtmlTree tree;
    tree.flat_ = std::make_unique<const std::string>(std::move(flat_records));
    const std::string_view flat = *tree.flat_;
    std::size_t at = 0;
    auto number = [&]() {
        std::size_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(flat[at++]);
            value |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (byte < 0x80) return value;
        }
    };
    auto text = [&]() {
        const std::size_t length = number();
        std::string_view piece = flat.substr(at, length);
        at += length;
        return piece;
    };

    // Every list takes its exact room at once: grown step by step, each would for a while take
    // three times its size.
    tree.nodes_.reserve(count);
    tree.attributes_.reserve(attributes);
    tree.nodes_.emplace_back();  // the document
    NodeId parent = ROOT;
    while (at < flat.size()) {
        const char kind = flat[at++];
        if (kind == FLAT_END) {
            parent = tree.nodes_[parent].parent;
            continue;
        }
        HtmlNode node;
        node.parent = parent;
        if (kind == FLAT_TEXT) {
            node.is_text = true;
            node.text = text();
        } else {
            node.name = text();
            const std::size_t first = tree.attributes_.size();
            const std::size_t attribute_count = number();
            for (std::size_t i = 0; i < attribute_count; ++i) {
                const std::string_view name = text();
                tree.attributes_.emplace_back(name, text());
            }
            node.attributes = std::span(tree.attributes_).subspan(first, attribute_count);
        }
        const NodeId id = tree.nodes_.size();
        tree.nodes_.push_back(node);
        if (kind == FLAT_ELEMENT) parent = id;
    }

    // The child lists, one after another in one list: nodes come in document order, so each
    // parent's children come in theirs.
    std::vector<std::size_t> next(tree.nodes_.size() + 1, 0);
    for (NodeId id = 1; id < tree.nodes_.size(); ++id) ++next[tree.nodes_[id].parent + 1];
    for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
    tree.children_.resize(tree.nodes_.size() - 1);
    for (NodeId id = 0; id < tree.nodes_.size(); ++id) {
        tree.nodes_[id].children = std::span(tree.children_).subspan(next[id], next[id + 1] - next[id]);
    }
    for (NodeId id = 1; id < tree.nodes_.size(); ++id) tree.children_[next[tree.nodes_[id].parent]++] = id;
    return tree;
}

std::vector<NodeId> HtmlTree::descendants(NodeId from) const {
    std::vector<NodeId> order;
    std::vector<NodeId> todo(nodes_[from].children.rbegin(), nodes_[from].children.rend());
    while (!todo.empty()) {
        NodeId id = todo.back();
        todo.pop_back();
        order.push_back(id);
        const auto& children = nodes_[id].children;
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    return order;
}

std::optional<NodeId> HtmlTree::find_first(NodeId from, std::string_view name) const {
    std::optional<NodeId> found;
    walk(from, [&](NodeId id) {
        if (nodes_[id].is_text || nodes_[id].name != name) return Walk::into;
        found = id;
        return Walk::stop;
    });
    return found;
}

std::optional<NodeId> HtmlTree::first_element(NodeId from) const {
    std::optional<NodeId> found;
    walk(from, [&](NodeId id) {
        if (nodes_[id].is_text) return Walk::into;
        found = id;
        return Walk::stop;
    });
    return found;
}

void HtmlTree::remove(NodeId id) {
    auto& siblings = nodes_[nodes_[id].parent].children;
    siblings = siblings.first(static_cast<std::size_t>(std::remove(siblings.begin(), siblings.end(), id) - siblings.begin()));
}

void HtmlTree::remove_elements(std::initializer_list<std::string_view> names) {
    // Found first, unlinked after: unlinking changes the child lists the walk goes through. What
    // lies inside an element that goes is gone with it, so the walk does not look there. Each
    // parent's list is then filtered once, however many of its children go: one at a time, a page
    // of many scripts side by side took time by the square of their number.
    std::vector<bool> going(nodes_.size(), false);
    std::vector<NodeId> parents;
    walk(ROOT, [&](NodeId id) {
        const HtmlNode& node = nodes_[id];
        if (node.is_text || std::find(names.begin(), names.end(), node.name) == names.end()) return Walk::into;
        going[id] = true;
        parents.push_back(node.parent);
        return Walk::past;
    });
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (NodeId parent : parents) {
        auto& children = nodes_[parent].children;
        const auto kept = std::remove_if(children.begin(), children.end(), [&](NodeId child) { return going[child]; });
        children = children.first(static_cast<std::size_t>(kept - children.begin()));
    }
}

std::string HtmlTree::full_text(NodeId from) const {
    std::string text;
    walk(from, [&](NodeId id) {
        if (nodes_[id].is_text) text += nodes_[id].text;
        return Walk::into;
    });
    return text;
}

std::string HtmlTree::stripped_text(NodeId from) const {
    std::string text;
    walk(from, [&](NodeId id) {
        if (nodes_[id].is_text) text += text::strip(nodes_[id].text);
        return Walk::into;
    });
    return text;
}

}  // namespace pagewell::exchange
