#pragma once

// The HTML parser's tree construction, followed step by step but keeping only the level of each
// element instead of building the tree (see measure_page in html_nesting.h): insertion modes,
// the stack of open elements, the list of formatting elements and the adoption agency, foster
// parenting, templates and framesets, as the parser of the Debian build takes them, quirks
// included. Where the Windows build's newer parser differs, it follows the one that nests
// deeper.

#include "exchange/html_nesting.h"
#include "exchange/html_tag_kinds.h"
#include "exchange/html_tokenizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::exchange::page_model {

inline bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

inline constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// Formatting elements count as the same for the parser when their names and attributes match.
std::string formatting_key(const HtmlTag& tag);

// An input whose first type attribute is "hidden" in any case.
bool is_hidden_input(const HtmlTag& tag);

enum class Mode {
    Initial, BeforeHtml, BeforeHead, InHead, InHeadNoscript, AfterHead, InBody, Text, InTable,
    InCaption, InColumnGroup, InTableBody, InRow, InCell, InSelect, InSelectInTable, InTemplate,
    AfterBody, InFrameset, AfterFrameset, AfterAfterBody, AfterAfterFrameset,
};

// One token of the tree construction: a tag, or a run of text (only white space, only NUL, or
// holding some other character).
struct Token {
    enum Kind { StartTag, EndTag, Space, Null, Text } kind;
    const HtmlTag* tag = nullptr;
    std::string_view name;  // the tag's identity: its name if the parser knows it, else "?"
};

struct Open {
    std::string name;  // identity, as in Token
    std::uint32_t flags = 0;
    std::uint64_t id = 0;
    // Its level in the tree (html, head and body are level 0). The stack is not always a line
    // of ancestors: the parser takes elements out of its middle (forms, misnested formatting)
    // while they stay in the tree, and moves elements to other parents.
    std::size_t depth = 0;
};

struct Formatting {
    bool marker = false;
    std::uint64_t id = 0;  // the element it stands for
    std::string name;
    std::string key;
    std::size_t attributes = 0;  // copies made of it carry them all
};

class TreeModel {
public:
    explicit TreeModel(const PageLimits& limits) : limits_(limits) {}

    const PageShape& shape() const { return shape_; }
    bool gave_up() const {
        return shape_.depth > limits_.depth || shape_.elements > limits_.elements ||
               shape_.attributes_per_tag > limits_.attributes_per_tag ||
               shape_.attributes > limits_.attributes;
    }

    // How the tokenizer reads what follows (a start tag can make it raw text).
    ContentMode process(Token token) {
        content_ = ContentMode::Tags;
        token_attributes_ = token.kind == Token::StartTag ? token.tag->attribute_count : 0;
        // The parser takes a token again only after a change of mode, a few times at most; a
        // token that kept coming back would be a fault of this model: the page is then refused.
        for (int round = 0;; ++round) {
            reprocess_ = false;
            dispatch(token);
            if (!reprocess_) break;
            if (round == 16) {
                note_depth(limits_.depth + 1);
                break;
            }
        }
        return content_;
    }

    void note_attributes(std::size_t count) {
        shape_.attributes_per_tag = std::max(shape_.attributes_per_tag, count);
    }

    // An html or body start tag whose `added` attributes may go to the one html or body element,
    // which then carries up to `merged`.
    void note_merged_attributes(std::size_t merged, std::size_t added) {
        note_attributes(merged);
        shape_.attributes += added;
    }

private:
    void dispatch(const Token& t);
    void initial(const Token& t);
    void before_html(const Token& t);
    void before_head(const Token& t);
    void in_head(const Token& t);
    void in_head_noscript(const Token& t);
    void after_head(const Token& t);
    void in_body(const Token& t);
    void in_body_start(const Token& t);
    void in_body_end(const Token& t);
    void text_content(const Token& t);
    void in_table(const Token& t);
    void in_caption(const Token& t);
    void in_column_group(const Token& t);
    void in_table_body(const Token& t);
    void in_row(const Token& t);
    void in_cell(const Token& t);
    void in_select(const Token& t);
    void in_select_in_table(const Token& t);
    void in_template(const Token& t);
    void after_body(const Token& t);
    void in_frameset(const Token& t);
    void after_frameset(const Token& t);
    void after_after_body(const Token& t);
    void after_after_frameset(const Token& t);

    static bool is_start(const Token& t, std::initializer_list<std::string_view> names) {
        return t.kind == Token::StartTag && one_of(t.name, names);
    }
    static bool is_end(const Token& t, std::initializer_list<std::string_view> names) {
        return t.kind == Token::EndTag && one_of(t.name, names);
    }

    // --- the stack of open elements ---------------------------------------------------------

    const Open& current() const { return stack_.back(); }
    bool current_is(std::string_view name) const { return !stack_.empty() && current().name == name; }

    // The level of an element inserted now: below the current node, or where foster parenting
    // puts it (next to the table, or in the template that holds it).
    std::size_t insertion_depth(std::size_t target) const {
        if (!foster_ || !(stack_[target].flags & TABLE_PART)) return stack_[target].depth + 1;
        std::size_t last_template = NONE;
        std::size_t last_table = NONE;
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            if (stack_[i].name == "template") last_template = i;
            if (stack_[i].name == "table") last_table = i;
        }
        if (last_template != NONE && (last_table == NONE || last_template > last_table)) {
            return stack_[last_template].depth + 1;
        }
        if (last_table == NONE) return 1;
        return std::max<std::size_t>(stack_[last_table].depth, 1);
    }

    void note_depth(std::size_t depth) { shape_.depth = std::max(shape_.depth, depth); }

    // `attributes`: those of a copy; an element made for the current tag counts the tag's (the
    // few elements the parser adds for a tag count them too: more, never fewer).
    Open& insert(std::string_view name, std::size_t attributes = NONE) {
        std::uint32_t flags = tag_kinds(name);
        std::size_t depth = 0;
        if (name != "html" && name != "head" && name != "body") {
            depth = stack_.empty() ? 1 : insertion_depth(stack_.size() - 1);
        }
        ++shape_.elements;
        shape_.attributes += attributes == NONE ? token_attributes_ : attributes;
        note_depth(depth);
        stack_.push_back({std::string(name), flags, ++next_id_, depth});
        return stack_.back();
    }

    // An element inserted and closed at once (void elements).
    void insert_leaf(std::string_view name) {
        insert(name);
        stack_.pop_back();
    }

    // Raw text, RCDATA and script elements: inserted, their text read up to their end tag.
    void insert_text_element(std::string_view name, ContentMode mode) {
        insert(name);
        content_ = mode;
        original_ = mode_;
        mode_ = Mode::Text;
    }

    void pop() { stack_.pop_back(); }

    void pop_until_popped(std::string_view name) {
        while (!stack_.empty()) {
            bool found = current().name == name;
            pop();
            if (found) return;
        }
    }

    std::size_t index_of(std::uint64_t id) const {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].id == id) return i;
        }
        return NONE;
    }

    void remove_at(std::size_t index) {
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    bool has_open(std::string_view name) const {
        for (const Open& open : stack_) {
            if (open.name == name) return true;
        }
        return false;
    }

    bool in_scope(std::string_view name, std::uint32_t boundaries) const {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == name) return true;
            if (stack_[i].flags & boundaries) return false;
        }
        return false;
    }
    bool in_scope(std::string_view name) const { return in_scope(name, SCOPE); }
    bool in_table_scope(std::string_view name) const { return in_scope(name, TABLE_SCOPE); }
    bool in_button_scope(std::string_view name) const {
        return in_scope(name, SCOPE | BUTTON_SCOPE);
    }
    bool in_select_scope(std::string_view name) const {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == name) return true;
            if (stack_[i].name != "optgroup" && stack_[i].name != "option") return false;
        }
        return false;
    }

    void generate_implied_end_tags(std::string_view except = {}) {
        while (!stack_.empty() && (current().flags & IMPLIED_END) && current().name != except) {
            pop();
        }
    }

    void implicitly_close(std::string_view name) {
        generate_implied_end_tags(name);
        pop_until_popped(name);
    }

    void close_p_in_button_scope() {
        if (in_button_scope("p")) implicitly_close("p");
    }

    void clear_to_context(std::initializer_list<std::string_view> names) {
        while (!stack_.empty() && !one_of(current().name, names)) pop();
    }

    bool close_table() {
        if (!in_table_scope("table")) return false;
        pop_until_popped("table");
        reset_insertion_mode();
        return true;
    }

    void close_cell(std::string_view cell) {
        generate_implied_end_tags();
        pop_until_popped(cell);
        clear_to_last_marker();
        mode_ = Mode::InRow;
    }

    void close_current_cell() { close_cell(in_table_scope("td") ? "td" : "th"); }

    void close_select() {
        pop_until_popped("select");
        reset_insertion_mode();
    }

    void reset_insertion_mode();

    // --- the list of formatting elements ----------------------------------------------------

    std::size_t entry_of(std::uint64_t id) const {
        for (std::size_t k = formatting_.size(); k-- > 0;) {
            if (!formatting_[k].marker && formatting_[k].id == id) return k;
        }
        return NONE;
    }

    void add_marker() { formatting_.push_back({true, 0, {}, {}, 0}); }

    void add_formatting(const HtmlTag& tag) {
        std::string key = formatting_key(tag);
        std::size_t equal = 0;
        std::size_t earliest = NONE;
        for (std::size_t k = formatting_.size(); k-- > 0;) {
            if (formatting_[k].marker) break;
            if (formatting_[k].key == key) {
                ++equal;
                earliest = k;
            }
        }
        if (equal >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
        formatting_.push_back(
            {false, current().id, current().name, std::move(key), tag.attribute_count});
    }

    void clear_to_last_marker() {
        while (!formatting_.empty()) {
            bool marker = formatting_.back().marker;
            formatting_.pop_back();
            if (marker) return;
        }
    }

    // The formatting elements closed early are opened again (as copies) where text or an inline
    // element follows: the copies enclose what follows.
    void reconstruct() {
        if (formatting_.empty()) return;
        auto open = [this](const Formatting& f) { return f.marker || index_of(f.id) != NONE; };
        if (open(formatting_.back())) return;
        std::size_t first = formatting_.size() - 1;
        while (first > 0 && !open(formatting_[first - 1])) --first;
        for (std::size_t k = first; k < formatting_.size(); ++k) {
            formatting_[k].id = insert(formatting_[k].name, formatting_[k].attributes).id;
        }
    }

    void adoption_agency(std::string_view name);
    void any_other_end_tag(std::string_view name);
    void start_frameset_in_body();

    PageLimits limits_;
    PageShape shape_;
    std::vector<Open> stack_;
    std::vector<Formatting> formatting_;
    std::vector<Mode> template_modes_;
    Mode mode_ = Mode::Initial;
    Mode original_ = Mode::InBody;
    ContentMode content_ = ContentMode::Tags;
    std::size_t token_attributes_ = 0;
    bool reprocess_ = false;
    bool foster_ = false;
    bool frameset_ok_ = true;
    bool head_made_ = false;
    std::uint64_t form_ = 0;  // the form element pointer, 0 for none
    std::uint64_t next_id_ = 0;
};

}  // namespace pagewell::exchange::page_model
