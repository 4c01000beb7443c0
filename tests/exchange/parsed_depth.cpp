/*
 * Measures the tree that Gumbo builds for a page and sets it against the counts of the scan that
 * runs before parsing. The scan may count too much but not too little, since its counts are what
 * the limits are held against. parsed_shape supplies the real figures by walking the tree, and
 * scan_shortfall turns each undercount into text that a test can print.
 */
#include "parsed_depth.h"

#include "exchange/html_parser_memory.h"

#include <gumbo.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace pw_test {

pagewell::exchange::PageShape parsed_shape(const std::string& page) {
    GumboOptions base = kGumboDefaultOptions;
    base.max_errors = 0;  // as the import parses: errors would cost memory, nothing else
    // The tree goes with this memory: the parser's own free recurses as deep as the tree.
    pagewell::exchange::HtmlParserMemory memory;
    const GumboOptions options = memory.options(base);
    const GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    pagewell::exchange::PageShape shape;
    // An explicit stack replaces recursion, so a very deep page cannot exhaust the call stack.
    // Each entry carries the depth of the node's parent, and an element adds itself when it is
    // taken off.
    std::vector<std::pair<const GumboNode*, std::size_t>> todo{{output->document, 0}};
    while (!todo.empty()) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            // For `<p>x` the parser adds html, head and body itself, which gives a depth of 1 but
            // four elements.
            if (element.tag != GUMBO_TAG_HTML && element.tag != GUMBO_TAG_HEAD && element.tag != GUMBO_TAG_BODY) ++depth;
            ++shape.elements;
            shape.attributes += element.attributes.length;
            shape.attributes_per_tag = std::max<std::size_t>(shape.attributes_per_tag, element.attributes.length);
            children = &element.children;
        }
        shape.depth = std::max(shape.depth, depth);
        // Text, comments and the like have no children. Visiting order does not matter, because
        // the results are only sums and maxima.
        if (children == nullptr) continue;
        for (unsigned i = 0; i < children->length; ++i) {
            todo.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth);
        }
    }
    return shape;
}

std::string scan_shortfall(const std::string& page) {
    using pagewell::exchange::PageLimits;
    using pagewell::exchange::PageShape;
    constexpr std::size_t UNLIMITED = static_cast<std::size_t>(-1);
    // With the largest possible limits no count can exceed its limit; the import's own limits are
    // applied just below.
    const PageShape scanned = pagewell::exchange::measure_page(page, {UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED});
    const PageLimits limits;
    if (scanned.depth > limits.depth || scanned.elements > limits.elements ||
        scanned.attributes_per_tag > limits.attributes_per_tag || scanned.attributes > limits.attributes) {
        return {};
    }
    const PageShape parsed = parsed_shape(page);
    const struct {
        const char* what;
        std::size_t scanned;
        std::size_t parsed;
    } measures[] = {
        {"depth", scanned.depth, parsed.depth},
        {"elements", scanned.elements, parsed.elements},
        {"attributes on one tag", scanned.attributes_per_tag, parsed.attributes_per_tag},
        {"attributes", scanned.attributes, parsed.attributes},
    };
    std::string shortfall;
    for (const auto& m : measures) {
        // Equal counts pass, and only a scan below the tree is reported. More than one measure can
        // fall short, so each adds its own entry.
        if (m.scanned >= m.parsed) continue;
        shortfall += std::string(m.what) + ": scanned " + std::to_string(m.scanned) + ", parsed " +
                     std::to_string(m.parsed) + "; ";
    }
    return shortfall;
}

}  // namespace pw_test
