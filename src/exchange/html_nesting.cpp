#include "exchange/html_nesting.h"

#include "exchange/html_tree_model.h"

#include <algorithm>

namespace pagewell::exchange {

PageShape measure_page(std::string_view page, const PageLimits& limits,
                       std::vector<PageRange>* decoded) {
    using namespace page_model;
    TreeModel model(limits);
    // One attribute past the limit is enough to tell that a tag passes it.
    const std::size_t kept = std::max(limits.attributes_per_tag, limits.attributes_per_tag + 1);
    HtmlTokenizer tokenizer(page, kept, decoded);
    HtmlTag tag;
    auto identity = [](const std::string& name) -> std::string_view {
        return (tag_kinds(name) & KNOWN) ? std::string_view(name) : std::string_view("?");
    };
    while (!model.gave_up() && tokenizer.next(tag)) {
        model.note_attributes(tag.attribute_count);
        if (tag.text_before) {
            model.process({tag.only_space_before ? Token::Space : Token::Text, nullptr, {}});
        }
        if (model.gave_up()) break;
        ContentMode mode = model.process(
            {tag.end ? Token::EndTag : Token::StartTag, &tag, identity(tag.name)});
        if (!tag.end && mode != ContentMode::Tags) tokenizer.read_content_as(mode, tag.name);
    }
    if (!model.gave_up() && tokenizer.text_after()) {
        model.process({tokenizer.only_space_after() ? Token::Space : Token::Text, nullptr, {}});
    }
    return model.shape();
}

}  // namespace pagewell::exchange
