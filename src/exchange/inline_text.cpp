/*
 * Keeps text either as a plain string piece or as a shared tree of nodes, so that joining and
 * cutting large runs need not copy their characters. Joining turns pieces into Text nodes under a
 * Join; cutting a tree gives a Slice that refers to a range of an existing node. Each node stores
 * its size and the white space at both ends, which lets trimming work without reading the text.
 * The characters are brought together only when the pieces are visited in order.
 */
#include "exchange/inline_text.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace pagewell::exchange {

struct InlineText::Node {
    enum class Kind { Text, Join, Slice } kind = Kind::Text;
    std::string text;                                // Text
    std::vector<std::shared_ptr<const Node>> parts;  // Join: in order; Slice: the one it is part of
    std::size_t begin = 0;                           // Slice: where it starts in its whole
    // Length in bytes; a Join's is the sum over its parts.
    std::size_t size = 0;
    std::size_t lead = 0;  // white space at the start; `size` when it is all white space
    std::size_t trail = 0;

    // Copying is barred because nodes are shared by pointer, and a finished node stays unchanged
    // until its last owner lets go.
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Parts that go with this node are taken apart here, one by one: a chain of parts as long as
    // the nesting never unwinds on the call stack.
    ~Node() {
        std::vector<std::shared_ptr<const Node>> going = std::move(parts);
        while (!going.empty()) {
            std::shared_ptr<const Node> node = std::move(going.back());
            going.pop_back();
            // Another owner still needs this node, so only our reference is dropped. With a count
            // of 1 its parts move to the list first, and its own destructor then finds nothing to
            // descend into.
            if (node.use_count() != 1) continue;
            auto& inner = const_cast<Node&>(*node).parts;
            std::move(inner.begin(), inner.end(), std::back_inserter(going));
            inner.clear();
        }
    }
};

namespace {

using Node = InlineText::Node;

// Only these five ASCII characters count, whatever the locale; a UTF-8 no-break space is treated
// as text.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t leading(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_space(text[n])) ++n;
    return n;
}

std::size_t trailing(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_space(text[text.size() - 1 - n])) ++n;
    return n;
}

}  // namespace

InlineText::InlineText(std::string text) : piece_(std::move(text)) {}

// Yields null for empty text, which join() relies on to leave out empty parts. A text that already
// has a node hands it over as it is.
std::shared_ptr<const InlineText::Node> InlineText::into_node(InlineText&& text) {
    if (text.node_ || text.piece_.empty()) return std::move(text.node_);
    auto node = std::make_shared<Node>();
    node->size = text.piece_.size();
    node->lead = leading(text.piece_);
    node->trail = trailing(text.piece_);
    node->text = std::move(text.piece_);
    return node;
}

InlineText InlineText::join(std::vector<InlineText> parts) {
    std::vector<std::shared_ptr<const Node>> kept;
    for (InlineText& part : parts) {
        if (auto node = into_node(std::move(part))) kept.push_back(std::move(node));
    }
    if (kept.empty()) return {};
    // A single remaining part is returned unwrapped, so repeated joins around one text add no
    // depth.
    if (kept.size() == 1) return InlineText(kept.front());
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Join;
    for (const auto& part : kept) node->size += part->size;
    // White space runs on into the next part only while the parts so far are entirely white space:
    // "  " and " a" give a lead of 3. The trail is counted the same way from the back.
    for (const auto& part : kept) {
        node->lead += part->lead;
        if (part->lead < part->size) break;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        node->trail += (*it)->trail;
        if ((*it)->trail < (*it)->size) break;
    }
    node->parts = std::move(kept);
    return InlineText(std::shared_ptr<const Node>(std::move(node)));
}

std::size_t InlineText::size() const { return node_ ? node_->size : piece_.size(); }
std::size_t InlineText::leading_space() const { return node_ ? node_->lead : leading(piece_); }
std::size_t InlineText::trailing_space() const { return node_ ? node_->trail : trailing(piece_); }

// A part whose white space at either end is known. A part that is a whole run's first or last
// piece, or all of a piece, is that piece itself; a part of a part is a part of the whole: no
// chain of parts grows with the nesting.
InlineText InlineText::slice(std::size_t begin, std::size_t length, std::size_t lead, std::size_t trail) const {
    if (length == 0) return {};
    // A plain piece is copied and its white space counted anew when asked for, so `lead` and
    // `trail` matter only for nodes.
    if (!node_) return InlineText(piece_.substr(begin, length));
    std::shared_ptr<const Node> whole = node_;
    // Narrows to the smallest node at either edge that holds the range. In a Join of "ab" and
    // "cde", begin 3 and length 2 become begin 1 in "cde". A range across parts, or in a middle
    // one, stays a slice of the Join.
    while (true) {
        if (begin == 0 && length == whole->size) return InlineText(whole);
        if (whole->kind == Node::Kind::Slice) {
            begin += whole->begin;
            whole = whole->parts.front();
            continue;
        }
        if (whole->kind == Node::Kind::Join) {
            const auto& first = whole->parts.front();
            const auto& last = whole->parts.back();
            if (begin + length <= first->size) {
                whole = first;
                continue;
            }
            if (begin >= whole->size - last->size) {
                begin -= whole->size - last->size;
                whole = last;
                continue;
            }
        }
        break;
    }
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Slice;
    node->parts.push_back(std::move(whole));
    node->begin = begin;
    node->size = length;
    node->lead = lead;
    node->trail = trail;
    return InlineText(std::shared_ptr<const Node>(std::move(node)));
}

InlineText InlineText::lead() const {
    const std::size_t n = leading_space();
    return slice(0, n, n, n);
}

InlineText InlineText::trail() const {
    const std::size_t n = trailing_space();
    return slice(size() - n, n, n, n);
}

InlineText InlineText::trimmed() const {
    // For all-white text the lead and the trail are the same characters; subtracting both from the
    // size below would wrap around.
    if (all_space()) return {};
    const std::size_t lead = leading_space();
    return slice(lead, size() - lead - trailing_space(), 0, 0);
}

// `count` must not exceed trailing_space(), or the unsigned subtraction wraps. The lead is capped
// for all-white text: three blanks less one leave size, lead and trail at 2.
InlineText InlineText::drop_back(std::size_t count) const {
    const std::size_t length = size() - count;
    return slice(0, length, std::min(leading_space(), length), trailing_space() - count);
}

// Appends only when both sides are plain pieces; otherwise it returns false and changes neither,
// leaving the caller to join them.
bool InlineText::absorb(const InlineText& short_text) {
    if (node_ || short_text.node_) return false;
    piece_ += short_text.piece_;
    return true;
}

void InlineText::for_each_piece(const std::function<void(std::string_view)>& visit) const {
    if (!node_) {
        if (!piece_.empty()) visit(piece_);
        return;
    }
    // Each node with the window of it still to read: no recursion, however deep the nesting.
    struct Window {
        const Node* node;
        std::size_t begin;
        std::size_t end;
    };
    // Raw pointers suffice, since node_ keeps the whole tree alive during the walk. The views
    // passed to `visit` point into the nodes' own text.
    std::vector<Window> todo{{node_.get(), 0, node_->size}};
    while (!todo.empty()) {
        const Window window = todo.back();
        todo.pop_back();
        const Node& node = *window.node;
        switch (node.kind) {
        case Node::Kind::Text:
            if (window.end > window.begin) {
                visit(std::string_view(node.text).substr(window.begin, window.end - window.begin));
            }
            break;
        case Node::Kind::Slice:
            todo.push_back({node.parts.front().get(), node.begin + window.begin, node.begin + window.end});
            break;
        case Node::Kind::Join: {
            const std::size_t before = todo.size();
            std::size_t at = 0;
            for (const auto& part : node.parts) {
                // Clips each part to the window, then shifts to the part's own offsets. Window 1
                // to 4 over "ab" and "cde" gives "b" and "cd".
                const std::size_t from = std::max(at, window.begin);
                const std::size_t to = std::min(at + part->size, window.end);
                if (from < to) todo.push_back({part.get(), from - at, to - at});
                at += part->size;
                if (at >= window.end) break;
            }
            // The stack pops from the back, so the parts just added are reversed to be visited in
            // text order.
            std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(before), todo.end());
            break;
        }
        }
    }
}

void InlineText::append_to(std::string& out) const {
    if (node_) out.reserve(out.size() + node_->size);
    for_each_piece([&out](std::string_view piece) { out += piece; });
}

std::string InlineText::str() const {
    std::string out;
    append_to(out);
    return out;
}

}  // namespace pagewell::exchange
