#include "exchange/html_nesting.h"

#include "exchange/html_tree_model.h"

#include <algorithm>

namespace pagewell::exchange {

PageLimits page_limits(std::size_t page_size) {
    constexpr std::size_t FLOOR = 65536;
    PageLimits limits;
    limits.elements = std::min(limits.elements, FLOOR + page_size / 4);
    limits.attributes = std::min(limits.attributes, FLOOR + page_size / 4);
    return limits;
}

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
    // A text run is one token here but a token per character for the parser. Any other character
    // does all that a NUL or a blank could; otherwise the NULs go first, so that the blanks land
    // where the NULs took the parser (into the body, say): as deep as the parser's order, or deeper.
    auto process_text = [&model](const TextRun& run) {
        if (run.other) {
            model.process({Token::Text, nullptr, {}});
            return;
        }
        if (run.null) model.process({Token::Null, nullptr, {}});
        if (run.space) model.process({Token::Space, nullptr, {}});
    };
    // The attributes of every html and body start tag after the first are merged into the one
    // html or body element, past any cap on one tag: their sum is what that element may carry.
    std::size_t html_attributes = 0;
    std::size_t body_attributes = 0;
    while (!model.gave_up() && tokenizer.next(tag)) {
        model.note_attributes(tag.attribute_count);
        if (!tag.end && (tag.name == "html" || tag.name == "body")) {
            std::size_t& merged = tag.name == "html" ? html_attributes : body_attributes;
            merged += tag.attribute_count;
            model.note_merged_attributes(merged, tag.attribute_count);
        }
        process_text(tag.text_before);
        if (model.gave_up()) break;
        ContentMode mode = model.process(
            {tag.end ? Token::EndTag : Token::StartTag, &tag, identity(tag.name)});
        if (!tag.end && mode != ContentMode::Tags) tokenizer.read_content_as(mode, tag.name);
    }
    if (!model.gave_up()) process_text(tokenizer.text_after());
    PageShape shape = model.shape();
    // At the end of the page the parser makes the html, head and body elements that it has not
    // made yet: counted as if it made all three.
    shape.elements += 3;
    return shape;
}

}  // namespace pagewell::exchange
