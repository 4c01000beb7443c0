#include "parsed_depth.h"

#include <gumbo.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace pw_test {

std::size_t parsed_depth(const std::string& page) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // as the import parses: errors would cost memory, nothing else
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    std::size_t deepest = 0;
    std::vector<std::pair<const GumboNode*, std::size_t>> todo{{output->document, 0}};
    while (!todo.empty()) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            GumboTag tag = node->v.element.tag;
            if (tag != GUMBO_TAG_HTML && tag != GUMBO_TAG_HEAD && tag != GUMBO_TAG_BODY) ++depth;
            children = &node->v.element.children;
        }
        deepest = std::max(deepest, depth);
        if (children == nullptr) continue;
        for (unsigned i = 0; i < children->length; ++i) {
            todo.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth);
        }
    }
    gumbo_destroy_output(&options, output);
    return deepest;
}

}  // namespace pw_test
