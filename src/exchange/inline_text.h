#pragma once

// Text that flows into a paragraph of Markdown, put together without copying: a piece of text,
// a run of such texts, or a part of one. Emphasis (or a link) around a text takes its white space
// off both ends and puts markers around the rest; as a run of the blanks, a marker, the text
// within and a marker, that costs the same at any depth of nesting, however long the text is. The
// text is copied once, when it is written out. A text of one piece holds it itself, without a node.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::exchange {

class InlineText {
public:
    InlineText() = default;
    explicit InlineText(std::string text);
    // The parts side by side, taken over: the text of a part is not copied.
    static InlineText join(std::vector<InlineText> parts);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // White space (blank, tab, line feed, carriage return, form feed) at either end.
    std::size_t leading_space() const;
    std::size_t trailing_space() const;
    bool all_space() const { return leading_space() == size(); }

    // The white space at the start, at the end, and what lies between.
    InlineText lead() const;
    InlineText trail() const;
    InlineText trimmed() const;
    // Without the last `count` characters, which are white space (count <= trailing_space()).
    InlineText drop_back(std::size_t count) const;

    // Appends `short_text` when both are texts of one piece (no node): a run of short texts side
    // by side, such as line breaks, then costs one piece, not one each. False when it cannot.
    bool absorb(const InlineText& short_text);

    // The text's pieces in order, none empty: to read it without putting it together.
    void for_each_piece(const std::function<void(std::string_view)>& visit) const;
    void append_to(std::string& out) const;
    std::string str() const;

    struct Node;

private:
    explicit InlineText(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    InlineText slice(std::size_t begin, std::size_t length, std::size_t lead, std::size_t trail) const;
    static std::shared_ptr<const Node> into_node(InlineText&& text);

    std::string piece_;                // the text, when it is one piece (no node)
    std::shared_ptr<const Node> node_;
};

}  // namespace pagewell::exchange
