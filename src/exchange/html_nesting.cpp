#include "exchange/html_nesting.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagewell::exchange {
namespace {

// What the tree construction needs to know of a tag.
enum Flag : std::uint32_t {
    KNOWN = 1u << 0,         // the parser has a tag for the name; all other names share one
    SPECIAL = 1u << 1,       // stops searches for list items, furthest blocks and end tags
    FORMATTING = 1u << 2,    // kept in the list of formatting elements
    SCOPE = 1u << 3,         // bounds the default scope (and the list-item and button scopes)
    LIST_SCOPE = 1u << 4,    // bounds the list-item scope as well
    BUTTON_SCOPE = 1u << 5,  // bounds the button scope as well
    TABLE_SCOPE = 1u << 6,   // bounds the table scope
    IMPLIED_END = 1u << 7,   // closed where end tags are implied
    ALL_IMPLIED = 1u << 8,   // closed where all end tags are implied (closing a template)
    HEADING = 1u << 9,
    BLOCK = 1u << 10,        // closes an open paragraph when it starts; its end tag needs scope
    TABLE_PART = 1u << 11,   // foster parenting applies while one of these is the current node
    HEAD_CONTENT = 1u << 12, // taken by the head's rules wherever it stands
};

using Flags = std::unordered_map<std::string_view, std::uint32_t>;

const Flags& tag_flags() {
    static const Flags flags = [] {
        Flags f;
        auto add = [&f](std::initializer_list<std::string_view> names, std::uint32_t flag) {
            for (std::string_view name : names) f[name] |= flag;
        };
        add({"html", "head", "title", "base", "link", "meta", "style", "script", "noscript",
             "template", "body", "article", "section", "nav", "aside", "h1", "h2", "h3", "h4",
             "h5", "h6", "hgroup", "header", "footer", "address", "p", "hr", "pre",
             "blockquote", "ol", "ul", "li", "dl", "dt", "dd", "figure", "figcaption", "main",
             "div", "a", "em", "strong", "small", "s", "cite", "q", "dfn", "abbr", "data",
             "time", "code", "var", "samp", "kbd", "sub", "sup", "i", "b", "u", "mark", "ruby",
             "rt", "rp", "bdi", "bdo", "span", "br", "wbr", "ins", "del", "image", "img",
             "iframe", "embed", "object", "param", "video", "audio", "source", "track",
             "canvas", "map", "area", "math", "mi", "mo", "mn", "ms", "mtext", "mglyph",
             "malignmark", "annotation-xml", "svg", "foreignobject", "desc", "table", "caption",
             "colgroup", "col", "tbody", "thead", "tfoot", "tr", "td", "th", "form", "fieldset",
             "legend", "label", "input", "button", "select", "datalist", "optgroup", "option",
             "textarea", "keygen", "output", "progress", "meter", "details", "summary", "menu",
             "menuitem", "applet", "acronym", "bgsound", "dir", "frame", "frameset", "noframes",
             "isindex", "listing", "xmp", "nextid", "noembed", "plaintext", "rb", "strike",
             "basefont", "big", "blink", "center", "font", "marquee", "multicol", "nobr",
             "spacer", "tt", "rtc"},
            KNOWN);
        add({"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
             "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup", "dd",
             "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure",
             "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head",
             "header", "hgroup", "hr", "html", "iframe", "img", "input", "li", "link",
             "listing", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
             "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "select",
             "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th",
             "thead", "title", "tr", "ul", "wbr", "xmp"},
            SPECIAL);
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
             "tt", "u"},
            FORMATTING);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"},
            SCOPE | LIST_SCOPE | BUTTON_SCOPE);
        add({"ol", "ul"}, LIST_SCOPE);
        add({"button"}, BUTTON_SCOPE);
        add({"html", "table", "template"}, TABLE_SCOPE);
        add({"dd", "dt", "li", "option", "optgroup", "p", "rp", "rb", "rt", "rtc"}, IMPLIED_END);
        add({"caption", "colgroup", "dd", "dt", "li", "option", "optgroup", "p", "rp", "rt",
             "rtc", "tbody", "td", "tfoot", "th", "head", "tr"},
            ALL_IMPLIED);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, HEADING);
        add({"address", "article", "aside", "blockquote", "center", "details", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "menu", "main",
             "nav", "ol", "p", "section", "summary", "ul"},
            BLOCK);
        add({"table", "tbody", "tfoot", "thead", "tr"}, TABLE_PART);
        add({"base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style",
             "template", "title"},
            HEAD_CONTENT);
        return f;
    }();
    return flags;
}

std::uint32_t flags_of(std::string_view name) {
    const Flags& table = tag_flags();
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// Formatting elements count as the same for the parser when their names and attributes (names
// and values, in any order, a repeated name taking its first value) are. Values are compared as
// written, so two that the parser decodes alike count as different: more copies, never fewer.
std::string formatting_key(const HtmlTag& tag) {
    std::vector<std::pair<std::string_view, std::string_view>> attributes(tag.attributes.begin(),
                                                                          tag.attributes.end());
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    attributes.erase(std::unique(attributes.begin(), attributes.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     attributes.end());
    std::string key = tag.name;
    for (const auto& [name, value] : attributes) {
        key += '\0';
        key += name;
        key += '=';
        key += value;
    }
    return key;
}

bool is_hidden_input(const HtmlTag& tag) {
    for (const auto& [name, value] : tag.attributes) {
        if (name != "type") continue;
        if (value.size() != 6) return false;
        for (std::size_t k = 0; k < 6; ++k) {
            char c = value[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != "hidden"[k]) return false;
        }
        return true;
    }
    return false;
}

enum class Mode {
    Initial, BeforeHtml, BeforeHead, InHead, InHeadNoscript, AfterHead, InBody, Text, InTable,
    InCaption, InColumnGroup, InTableBody, InRow, InCell, InSelect, InSelectInTable, InTemplate,
    AfterBody, InFrameset, AfterFrameset, AfterAfterBody, AfterAfterFrameset,
};

// One token of the tree construction: a tag, or a run of text (only white space, or not).
struct Token {
    enum Kind { StartTag, EndTag, Space, Text } kind;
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
        do {
            reprocess_ = false;
            dispatch(token);
        } while (reprocess_);
        return content_;
    }

    void note_attributes(std::size_t count) {
        shape_.attributes_per_tag = std::max(shape_.attributes_per_tag, count);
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
        std::uint32_t flags = flags_of(name);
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

void TreeModel::dispatch(const Token& t) {
    switch (mode_) {
    case Mode::Initial: initial(t); break;
    case Mode::BeforeHtml: before_html(t); break;
    case Mode::BeforeHead: before_head(t); break;
    case Mode::InHead: in_head(t); break;
    case Mode::InHeadNoscript: in_head_noscript(t); break;
    case Mode::AfterHead: after_head(t); break;
    case Mode::InBody: in_body(t); break;
    case Mode::Text: text_content(t); break;
    case Mode::InTable: in_table(t); break;
    case Mode::InCaption: in_caption(t); break;
    case Mode::InColumnGroup: in_column_group(t); break;
    case Mode::InTableBody: in_table_body(t); break;
    case Mode::InRow: in_row(t); break;
    case Mode::InCell: in_cell(t); break;
    case Mode::InSelect: in_select(t); break;
    case Mode::InSelectInTable: in_select_in_table(t); break;
    case Mode::InTemplate: in_template(t); break;
    case Mode::AfterBody: after_body(t); break;
    case Mode::InFrameset: in_frameset(t); break;
    case Mode::AfterFrameset: after_frameset(t); break;
    case Mode::AfterAfterBody: after_after_body(t); break;
    case Mode::AfterAfterFrameset: after_after_frameset(t); break;
    }
}

void TreeModel::reset_insertion_mode() {
    for (std::size_t i = stack_.size(); i-- > 0;) {
        const std::string& name = stack_[i].name;
        const bool last = i == 0;
        if (name == "select") {
            mode_ = Mode::InSelect;
            for (std::size_t k = i; k > 0; --k) {
                if (stack_[k].name == "template") break;
                if (stack_[k].name == "table") {
                    mode_ = Mode::InSelectInTable;
                    break;
                }
            }
            return;
        }
        if ((name == "td" || name == "th") && !last) {
            mode_ = Mode::InCell;
            return;
        }
        if (name == "tr") { mode_ = Mode::InRow; return; }
        if (name == "tbody" || name == "thead" || name == "tfoot") { mode_ = Mode::InTableBody; return; }
        if (name == "caption") { mode_ = Mode::InCaption; return; }
        if (name == "colgroup") { mode_ = Mode::InColumnGroup; return; }
        if (name == "table") { mode_ = Mode::InTable; return; }
        if (name == "template") {
            mode_ = template_modes_.empty() ? Mode::InBody : template_modes_.back();
            return;
        }
        if (name == "head" && !last) { mode_ = Mode::InHead; return; }
        if (name == "body") { mode_ = Mode::InBody; return; }
        if (name == "frameset") { mode_ = Mode::InFrameset; return; }
        if (name == "html") { mode_ = head_made_ ? Mode::AfterHead : Mode::BeforeHead; return; }
        if (last) { mode_ = Mode::InBody; return; }
    }
    mode_ = Mode::InBody;
}

void TreeModel::initial(const Token& t) {
    if (t.kind == Token::Space) return;
    mode_ = Mode::BeforeHtml;
    reprocess_ = true;
}

void TreeModel::before_html(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        insert("html");
        mode_ = Mode::BeforeHead;
        return;
    }
    if (t.kind == Token::EndTag && !one_of(t.name, {"head", "body", "html", "br"})) return;
    insert("html");
    mode_ = Mode::BeforeHead;
    reprocess_ = true;
}

void TreeModel::before_head(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        in_body(t);
        return;
    }
    if (is_start(t, {"head"})) {
        insert("head");
        head_made_ = true;
        mode_ = Mode::InHead;
        return;
    }
    if (t.kind == Token::EndTag && !one_of(t.name, {"head", "body", "html", "br"})) return;
    insert("head");
    head_made_ = true;
    mode_ = Mode::InHead;
    reprocess_ = true;
}

void TreeModel::in_head(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_start(t, {"base", "basefont", "bgsound", "link", "meta"})) {
        insert_leaf(t.name);
    } else if (is_start(t, {"title"})) {
        insert_text_element(t.name, ContentMode::RcData);
    } else if (is_start(t, {"noframes", "style"})) {
        insert_text_element(t.name, ContentMode::RawText);
    } else if (is_start(t, {"noscript"})) {
        insert(t.name);
        mode_ = Mode::InHeadNoscript;
    } else if (is_start(t, {"script"})) {
        insert_text_element(t.name, ContentMode::RawText);  // script text ends as the tokenizer ends it
    } else if (is_end(t, {"head"})) {
        pop();
        mode_ = Mode::AfterHead;
    } else if (is_end(t, {"body", "html", "br"})) {
        pop();
        mode_ = Mode::AfterHead;
        reprocess_ = true;
    } else if (is_start(t, {"template"})) {
        insert(t.name);
        add_marker();
        frameset_ok_ = false;
        mode_ = Mode::InTemplate;
        template_modes_.push_back(Mode::InTemplate);
    } else if (is_end(t, {"template"})) {
        if (!has_open("template")) return;
        while (!stack_.empty() && (current().flags & ALL_IMPLIED)) pop();
        pop_until_popped("template");
        clear_to_last_marker();
        if (!template_modes_.empty()) template_modes_.pop_back();
        reset_insertion_mode();
    } else if (is_start(t, {"head"}) || t.kind == Token::EndTag) {
        return;
    } else {
        pop();
        mode_ = Mode::AfterHead;
        reprocess_ = true;
    }
}

void TreeModel::in_head_noscript(const Token& t) {
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_end(t, {"noscript"})) {
        pop();
        mode_ = Mode::InHead;
    } else if (t.kind == Token::Space ||
               is_start(t, {"basefont", "bgsound", "link", "meta", "noframes", "style"})) {
        in_head(t);
    } else if (is_start(t, {"head", "noscript"}) ||
               (t.kind == Token::EndTag && t.name != "br")) {
        return;
    } else {
        pop();
        mode_ = Mode::InHead;
        reprocess_ = true;
    }
}

void TreeModel::after_head(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_start(t, {"body"})) {
        insert("body");
        frameset_ok_ = false;
        mode_ = Mode::InBody;
    } else if (is_start(t, {"frameset"})) {
        insert("frameset");
        mode_ = Mode::InFrameset;
    } else if (t.kind == Token::StartTag && (flags_of(t.name) & HEAD_CONTENT)) {
        // Back into the head for this one element.
        stack_.push_back({"head", flags_of("head"), ++next_id_, 0});
        const std::uint64_t head = stack_.back().id;
        in_head(t);
        std::size_t at = index_of(head);
        if (at != NONE) remove_at(at);
    } else if (is_end(t, {"template"})) {
        in_head(t);
    } else if (is_start(t, {"head"}) ||
               (t.kind == Token::EndTag && !one_of(t.name, {"body", "html", "br"}))) {
        return;
    } else {
        insert("body");
        mode_ = Mode::InBody;
        reprocess_ = true;
    }
}

void TreeModel::text_content(const Token& t) {
    if (t.kind == Token::Space || t.kind == Token::Text) return;
    pop();  // the end tag, or anything at the end of the page
    mode_ = original_;
}

void TreeModel::in_body(const Token& t) {
    switch (t.kind) {
    case Token::Space:
        reconstruct();
        return;
    case Token::Text:
        reconstruct();
        frameset_ok_ = false;
        return;
    case Token::StartTag:
        in_body_start(t);
        return;
    case Token::EndTag:
        in_body_end(t);
        return;
    }
}

void TreeModel::start_frameset_in_body() {
    if (stack_.size() < 2 || stack_[1].name != "body" || !frameset_ok_) return;
    while (stack_.size() > 1) pop();
    formatting_.clear();
    insert("frameset");
    mode_ = Mode::InFrameset;
}

void TreeModel::in_body_start(const Token& t) {
    const HtmlTag& tag = *t.tag;
    const std::string_view name = t.name;
    const std::uint32_t flags = flags_of(name);
    if (name == "html") return;  // its attributes go to the html element
    if (flags & HEAD_CONTENT) {
        in_head(t);
    } else if (name == "body") {
        if (stack_.size() >= 2 && stack_[1].name == "body" && !has_open("template")) {
            frameset_ok_ = false;
        }
    } else if (name == "frameset") {
        start_frameset_in_body();
    } else if (flags & BLOCK) {
        close_p_in_button_scope();
        insert(name);
    } else if (flags & HEADING) {
        close_p_in_button_scope();
        if (current().flags & HEADING) pop();
        insert(name);
    } else if (name == "pre" || name == "listing") {
        close_p_in_button_scope();
        insert(name);
        frameset_ok_ = false;
    } else if (name == "form") {
        if (form_ != 0 && !has_open("template")) return;
        close_p_in_button_scope();
        std::uint64_t form = insert(name).id;
        if (!has_open("template")) form_ = form;
    } else if (name == "li" || name == "dd" || name == "dt") {
        frameset_ok_ = false;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const Open& node = stack_[i];
            bool same = name == "li" ? node.name == "li" : (node.name == "dd" || node.name == "dt");
            if (same) {
                std::string closing = node.name;
                implicitly_close(closing);
                break;
            }
            if ((node.flags & SPECIAL) && !one_of(node.name, {"address", "div", "p"})) break;
        }
        close_p_in_button_scope();
        insert(name);
    } else if (name == "plaintext") {
        close_p_in_button_scope();
        insert(name);
        content_ = ContentMode::PlainText;
    } else if (name == "button") {
        if (in_scope("button")) {
            implicitly_close("button");
            reprocess_ = true;
            return;
        }
        reconstruct();
        insert(name);
        frameset_ok_ = false;
    } else if (name == "a") {
        for (std::size_t k = formatting_.size(); k-- > 0;) {
            if (formatting_[k].marker) break;
            if (formatting_[k].name != "a") continue;
            adoption_agency("a");
            // Whatever the adoption agency left of the old link is closed for good.
            for (std::size_t j = formatting_.size(); j-- > 0;) {
                if (formatting_[j].marker) break;
                if (formatting_[j].name != "a") continue;
                std::size_t at = index_of(formatting_[j].id);
                formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(j));
                if (at != NONE) remove_at(at);
                break;
            }
            break;
        }
        reconstruct();
        insert(name);
        add_formatting(tag);
    } else if (name == "nobr") {
        reconstruct();
        if (in_scope("nobr")) {
            adoption_agency("nobr");
            reconstruct();
        }
        insert(name);
        add_formatting(tag);
    } else if (flags & FORMATTING) {
        reconstruct();
        insert(name);
        add_formatting(tag);
    } else if (one_of(name, {"applet", "marquee", "object"})) {
        reconstruct();
        insert(name);
        add_marker();
        frameset_ok_ = false;
    } else if (name == "table") {
        // Every page is read in quirks mode (see parser_input), where a table stays inside an
        // open paragraph.
        insert(name);
        frameset_ok_ = false;
        mode_ = Mode::InTable;
    } else if (one_of(name, {"area", "br", "embed", "img", "image", "keygen", "wbr"})) {
        reconstruct();
        insert_leaf(name);
        frameset_ok_ = false;
    } else if (name == "input") {
        if (!is_hidden_input(tag)) frameset_ok_ = false;
        reconstruct();
        insert_leaf(name);
    } else if (one_of(name, {"param", "source", "track"})) {
        insert_leaf(name);
    } else if (name == "hr") {
        close_p_in_button_scope();
        insert_leaf(name);
        frameset_ok_ = false;
    } else if (name == "isindex") {
        reconstruct();
        insert(name);
        if (tag.self_closing) pop();
    } else if (name == "textarea") {
        insert_text_element(name, ContentMode::RcData);
        frameset_ok_ = false;
    } else if (name == "xmp") {
        close_p_in_button_scope();
        reconstruct();
        frameset_ok_ = false;
        insert_text_element(name, ContentMode::RawText);
    } else if (name == "iframe") {
        frameset_ok_ = false;
        insert_text_element(name, ContentMode::RawText);
    } else if (name == "noembed") {
        insert_text_element(name, ContentMode::RawText);
    } else if (name == "select") {
        reconstruct();
        insert(name);
        frameset_ok_ = false;
        const bool in_table = mode_ == Mode::InTable || mode_ == Mode::InCaption ||
                              mode_ == Mode::InTableBody || mode_ == Mode::InRow ||
                              mode_ == Mode::InCell;
        mode_ = in_table ? Mode::InSelectInTable : Mode::InSelect;
    } else if (name == "option" || name == "optgroup") {
        if (current_is("option")) pop();
        reconstruct();
        insert(name);
    } else if (one_of(name, {"rb", "rp", "rt", "rtc"})) {
        if (in_scope("ruby")) generate_implied_end_tags(name == "rt" || name == "rp" ? "rtc" : "");
        insert(name);
    } else if (one_of(name, {"caption", "col", "colgroup", "frame", "head", "tbody", "td",
                             "tfoot", "th", "thead", "tr"})) {
        return;
    } else {
        reconstruct();
        insert(name);
    }
}

void TreeModel::in_body_end(const Token& t) {
    const std::string_view name = t.name;
    const std::uint32_t flags = flags_of(name);
    if (name == "template") {
        in_head(t);
    } else if (name == "body" || name == "html") {
        if (!in_scope("body")) return;
        mode_ = Mode::AfterBody;
        if (name == "html") reprocess_ = true;
    } else if ((flags & BLOCK && name != "p") ||
               one_of(name, {"button", "listing", "pre"})) {
        if (in_scope(name)) implicitly_close(name);
    } else if (name == "form") {
        if (has_open("template")) {
            if (!in_scope("form")) return;
            generate_implied_end_tags();
            if (!current_is("form")) return;
            pop_until_popped("form");
            return;
        }
        const std::uint64_t form = form_;
        form_ = 0;
        if (form == 0) return;
        bool reachable = false;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].id == form) {
                reachable = true;
                break;
            }
            if (stack_[i].flags & SCOPE) break;
        }
        if (!reachable) return;
        generate_implied_end_tags();
        std::size_t at = index_of(form);
        if (at != NONE) remove_at(at);  // what it holds stays open
    } else if (name == "p") {
        if (!in_button_scope("p")) {
            insert("p");  // an empty paragraph, closed right away
            reprocess_ = true;
            return;
        }
        implicitly_close("p");
    } else if (name == "li") {
        if (in_scope("li", SCOPE | LIST_SCOPE)) implicitly_close("li");
    } else if (name == "dd" || name == "dt") {
        if (in_scope(name)) implicitly_close(name);
    } else if (flags & HEADING) {
        bool open = false;
        for (std::size_t i = stack_.size(); i-- > 0 && !open;) {
            if (stack_[i].flags & HEADING) open = true;
            else if (stack_[i].flags & SCOPE) break;
        }
        if (!open) return;
        generate_implied_end_tags();
        while (!stack_.empty()) {
            bool heading = (current().flags & HEADING) != 0;
            pop();
            if (heading) break;
        }
    } else if (flags & FORMATTING) {
        adoption_agency(name);
    } else if (one_of(name, {"applet", "marquee", "object"})) {
        // The parser looks for these in table scope only.
        if (!in_table_scope(name)) return;
        implicitly_close(name);
        clear_to_last_marker();
    } else if (name == "br") {
        reconstruct();
        insert_leaf("br");
    } else {
        any_other_end_tag(name);
    }
}

void TreeModel::any_other_end_tag(std::string_view name) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) {
            generate_implied_end_tags(name);
            while (stack_.size() > i) pop();
            return;
        }
        if (stack_[i].flags & SPECIAL) return;
    }
}

// The parser's adoption agency, step by step on the stack and the list as the parser takes
// them, quirks included: an element that the inner loop drops from the list after its third step
// stays on the stack, so the stack is no longer a line of ancestors and later elements may be
// moved under it (their levels are kept per element). Misnested formatting moves into the block
// that follows it.
void TreeModel::adoption_agency(std::string_view name) {
    if (current_is(name) && entry_of(current().id) == NONE) {
        pop();
        return;
    }
    for (int outer = 0; outer < 8; ++outer) {
        std::size_t entry = NONE;
        for (std::size_t k = formatting_.size(); k-- > 0;) {
            if (formatting_[k].marker) return;
            if (formatting_[k].name == name) {
                entry = k;
                break;
            }
        }
        if (entry == NONE) return;
        const std::uint64_t element = formatting_[entry].id;
        const std::size_t at = index_of(element);
        if (at == NONE) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(entry));
            return;
        }
        if (!in_scope(name)) return;
        std::size_t furthest = NONE;
        for (std::size_t k = at + 1; k < stack_.size(); ++k) {
            if (stack_[k].flags & SPECIAL) {
                furthest = k;
                break;
            }
        }
        if (furthest == NONE) {
            while (stack_.size() > at) pop();
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(entry_of(element)));
            return;
        }
        const std::size_t common = at - 1;
        const std::uint64_t common_id = stack_[common].id;
        const std::uint64_t block = stack_[furthest].id;
        const std::size_t block_depth_before = stack_[furthest].depth;
        std::size_t bookmark = entry_of(element) + 1;

        // From the block down to the formatting element: elements that are not formatting ones
        // leave the stack, the first three formatting ones are copied and chained around the
        // block, later ones leave the list (and stay on the stack).
        std::vector<std::uint64_t> chain;  // copies, nearest the block first
        std::uint64_t node = block;
        std::uint64_t last = block;
        std::size_t saved = furthest;
        for (int inner = 1;; ++inner) {
            std::size_t index = index_of(node);
            if (index == NONE) index = saved;
            saved = --index;
            node = stack_[index].id;
            if (node == element) break;
            std::size_t listed = entry_of(node);
            if (inner > 3 && listed != NONE) {
                formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(listed));
                if (listed < bookmark) --bookmark;
                continue;
            }
            if (listed == NONE) {
                remove_at(index);
                continue;
            }
            const std::uint64_t copy = ++next_id_;
            ++shape_.elements;
            shape_.attributes += formatting_[listed].attributes;
            stack_[index].id = copy;
            formatting_[listed].id = copy;
            if (last == block) bookmark = listed + 1;
            chain.push_back(copy);
            node = copy;
            last = copy;
        }

        // The chain goes where the element below the formatting one takes children, the block
        // at its end.
        std::size_t depth = insertion_depth(index_of(common_id)) - 1;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) stack_[index_of(*it)].depth = ++depth;
        const std::size_t block_index = index_of(block);
        stack_[block_index].depth = ++depth;
        note_depth(depth);

        // A copy of the formatting element takes the block's children.
        const std::size_t old_entry = entry_of(element);
        Formatting moved = formatting_[old_entry];
        if (old_entry < bookmark) --bookmark;
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(old_entry));
        const std::uint64_t copy = ++next_id_;
        ++shape_.elements;
        shape_.attributes += moved.attributes;
        moved.id = copy;
        formatting_.insert(formatting_.begin() + static_cast<std::ptrdiff_t>(bookmark), moved);

        const std::size_t element_index = index_of(element);
        Open copied = stack_[element_index];
        remove_at(element_index);
        copied.id = copy;
        copied.depth = depth + 1;
        note_depth(copied.depth);
        const std::size_t insert_at = index_of(block) + 1;
        stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(insert_at), copied);

        // Everything inside the block goes one level below the copy, and more when the block
        // itself went deeper. Open elements above it that lie elsewhere are not told apart and
        // keep at least their level; closed ones are not tracked one by one, so a shift counts
        // against the deepest level of the whole page.
        const std::size_t children_before = block_depth_before + 1;
        const std::size_t children_after = depth + 2;
        if (children_after > children_before) {
            const std::size_t shift = children_after - children_before;
            for (std::size_t k = insert_at + 1; k < stack_.size(); ++k) stack_[k].depth += shift;
            shape_.depth += shift;
        }
    }
}

void TreeModel::in_table(const Token& t) {
    if (t.kind == Token::Space) return;
    if (t.kind == Token::Text) {
        // Text in a table is moved in front of it, inside the formatting elements reopened there.
        foster_ = true;
        reconstruct();
        foster_ = false;
        return;
    }
    const std::string_view name = t.name;
    if (t.kind == Token::StartTag) {
        if (name == "caption") {
            clear_to_context({"html", "table", "template"});
            add_marker();
            insert(name);
            mode_ = Mode::InCaption;
            return;
        }
        if (name == "colgroup") {
            clear_to_context({"html", "table", "template"});
            insert(name);
            mode_ = Mode::InColumnGroup;
            return;
        }
        if (name == "col") {
            clear_to_context({"html", "table", "template"});
            insert("colgroup");
            mode_ = Mode::InColumnGroup;
            reprocess_ = true;
            return;
        }
        if (one_of(name, {"tbody", "tfoot", "thead", "td", "th", "tr"})) {
            clear_to_context({"html", "table", "template"});
            mode_ = Mode::InTableBody;
            if (one_of(name, {"td", "th", "tr"})) {
                insert("tbody");
                reprocess_ = true;
            } else {
                insert(name);
            }
            return;
        }
        if (name == "table") {
            if (close_table()) reprocess_ = true;
            return;
        }
        if (one_of(name, {"style", "script", "template"})) {
            in_head(t);
            return;
        }
        if (name == "input" && is_hidden_input(*t.tag)) {
            insert_leaf(name);
            return;
        }
        if (name == "form") {
            if (form_ != 0 || has_open("template")) return;
            form_ = insert(name).id;
            pop();
            return;
        }
    } else {
        if (name == "table") {
            close_table();
            return;
        }
        if (one_of(name, {"body", "caption", "col", "colgroup", "html", "tbody", "td", "tfoot",
                          "th", "thead", "tr"})) {
            return;
        }
        if (name == "template") {
            in_head(t);
            return;
        }
    }
    foster_ = true;
    in_body(t);
    foster_ = false;
}

void TreeModel::in_caption(const Token& t) {
    if (is_end(t, {"caption"})) {
        if (!in_table_scope("caption")) return;
        generate_implied_end_tags();
        pop_until_popped("caption");
        clear_to_last_marker();
        mode_ = Mode::InTable;
    } else if (is_start(t, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead",
                            "tr"}) ||
               is_end(t, {"table"})) {
        if (!in_table_scope("caption")) return;
        pop_until_popped("caption");
        clear_to_last_marker();
        mode_ = Mode::InTable;
        reprocess_ = true;
    } else if (is_end(t, {"body", "col", "colgroup", "html", "tbody", "td", "tfoot", "th",
                          "thead", "tr"})) {
        return;
    } else {
        in_body(t);
    }
}

void TreeModel::in_column_group(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_start(t, {"col"})) {
        insert_leaf("col");
    } else if (is_end(t, {"colgroup"})) {
        if (!current_is("colgroup")) return;
        pop();
        mode_ = Mode::InTable;
    } else if (is_end(t, {"col"})) {
        return;
    } else if (is_start(t, {"template"}) || is_end(t, {"template"})) {
        in_head(t);
    } else {
        if (!current_is("colgroup")) return;
        pop();
        mode_ = Mode::InTable;
        reprocess_ = true;
    }
}

void TreeModel::in_table_body(const Token& t) {
    if (is_start(t, {"tr"})) {
        clear_to_context({"html", "tbody", "tfoot", "thead", "template"});
        insert("tr");
        mode_ = Mode::InRow;
    } else if (is_start(t, {"td", "th"})) {
        clear_to_context({"html", "tbody", "tfoot", "thead", "template"});
        insert("tr");
        mode_ = Mode::InRow;
        reprocess_ = true;
    } else if (is_end(t, {"tbody", "tfoot", "thead"})) {
        if (!in_table_scope(t.name)) return;
        clear_to_context({"html", "tbody", "tfoot", "thead", "template"});
        pop();
        mode_ = Mode::InTable;
    } else if (is_start(t, {"caption", "col", "colgroup", "tbody", "tfoot", "thead"}) ||
               is_end(t, {"table"})) {
        if (!in_table_scope("tbody") && !in_table_scope("thead") && !in_table_scope("tfoot")) {
            return;
        }
        clear_to_context({"html", "tbody", "tfoot", "thead", "template"});
        pop();
        mode_ = Mode::InTable;
        reprocess_ = true;
    } else if (is_end(t, {"body", "caption", "col", "tr", "colgroup", "html", "td", "th"})) {
        return;
    } else {
        in_table(t);
    }
}

void TreeModel::in_row(const Token& t) {
    if (is_start(t, {"th", "td"})) {
        clear_to_context({"html", "tr", "template"});
        insert(t.name);
        mode_ = Mode::InCell;
        add_marker();
    } else if (is_end(t, {"tr"})) {
        if (!in_table_scope("tr")) return;
        clear_to_context({"html", "tr", "template"});
        pop();
        mode_ = Mode::InTableBody;
    } else if (is_start(t, {"caption", "col", "colgroup", "tbody", "tfoot", "thead", "tr"}) ||
               is_end(t, {"table"})) {
        if (!in_table_scope("tr")) return;
        clear_to_context({"html", "tr", "template"});
        pop();
        mode_ = Mode::InTableBody;
        reprocess_ = true;
    } else if (is_end(t, {"tbody", "tfoot", "thead"})) {
        if (!in_table_scope(t.name) || !in_table_scope("tr")) return;
        clear_to_context({"html", "tr", "template"});
        pop();
        mode_ = Mode::InTableBody;
        reprocess_ = true;
    } else if (is_end(t, {"body", "caption", "col", "colgroup", "html", "td", "th"})) {
        return;
    } else {
        in_table(t);
    }
}

void TreeModel::in_cell(const Token& t) {
    if (is_end(t, {"td", "th"})) {
        if (!in_table_scope(t.name)) return;
        close_cell(t.name);
    } else if (is_start(t, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead",
                            "tr"})) {
        if (!in_table_scope("td") && !in_table_scope("th")) return;
        close_current_cell();
        reprocess_ = true;
    } else if (is_end(t, {"body", "caption", "col", "colgroup", "html"})) {
        return;
    } else if (is_end(t, {"table", "tbody", "tfoot", "thead", "tr"})) {
        if (!in_table_scope(t.name)) return;
        close_current_cell();
        reprocess_ = true;
    } else {
        in_body(t);
    }
}

void TreeModel::in_select(const Token& t) {
    if (t.kind == Token::Space || t.kind == Token::Text) return;
    const std::string_view name = t.name;
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_start(t, {"option"})) {
        if (current_is("option")) pop();
        insert(name);
    } else if (is_start(t, {"optgroup"})) {
        if (current_is("option")) pop();
        if (current_is("optgroup")) pop();
        insert(name);
    } else if (is_start(t, {"hr"})) {
        // Newer parsers close an open option and group for it; older ones drop it.
        note_depth(current().depth + 1);
        ++shape_.elements;
    } else if (is_end(t, {"optgroup"})) {
        if (current_is("option") && stack_.size() >= 2 &&
            stack_[stack_.size() - 2].name == "optgroup") {
            pop();
        }
        if (current_is("optgroup")) pop();
    } else if (is_end(t, {"option"})) {
        if (current_is("option")) pop();
    } else if (is_end(t, {"select"})) {
        if (in_select_scope("select")) close_select();
    } else if (is_start(t, {"select"})) {
        if (in_select_scope("select")) close_select();
    } else if (is_start(t, {"input", "keygen", "textarea"})) {
        if (!in_select_scope("select")) return;
        close_select();
        reprocess_ = true;
    } else if (is_start(t, {"script", "template"}) || is_end(t, {"template"})) {
        in_head(t);
    }
}

void TreeModel::in_select_in_table(const Token& t) {
    const bool table_tag =
        one_of(t.name, {"caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"});
    if (t.kind == Token::StartTag && table_tag) {
        close_select();
        reprocess_ = true;
    } else if (t.kind == Token::EndTag && table_tag) {
        if (!in_table_scope(t.name)) return;
        close_select();
        reprocess_ = true;
    } else {
        in_select(t);
    }
}

void TreeModel::in_template(const Token& t) {
    if (t.kind == Token::Space || t.kind == Token::Text) {
        in_body(t);
        return;
    }
    if (t.kind == Token::EndTag) {
        if (t.name == "template") in_head(t);
        return;
    }
    if (flags_of(t.name) & HEAD_CONTENT) {
        in_head(t);
        return;
    }
    Mode mode = Mode::InBody;
    if (one_of(t.name, {"caption", "colgroup", "tbody", "tfoot", "thead"})) mode = Mode::InTable;
    if (t.name == "col") mode = Mode::InColumnGroup;
    if (t.name == "tr") mode = Mode::InTableBody;
    if (t.name == "td" || t.name == "th") mode = Mode::InRow;
    if (!template_modes_.empty()) template_modes_.pop_back();
    template_modes_.push_back(mode);
    mode_ = mode;
    reprocess_ = true;
}

void TreeModel::after_body(const Token& t) {
    if (t.kind == Token::Space || is_start(t, {"html"})) {
        in_body(t);
    } else if (is_end(t, {"html"})) {
        mode_ = Mode::AfterAfterBody;
    } else {
        mode_ = Mode::InBody;
        reprocess_ = true;
    }
}

void TreeModel::in_frameset(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_start(t, {"frameset"})) {
        insert("frameset");
    } else if (is_end(t, {"frameset"})) {
        if (current_is("html")) return;
        pop();
        if (!current_is("frameset")) mode_ = Mode::AfterFrameset;
    } else if (is_start(t, {"frame"})) {
        insert_leaf("frame");
    } else if (is_start(t, {"noframes"})) {
        in_head(t);
    }
}

void TreeModel::after_frameset(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        in_body(t);
    } else if (is_end(t, {"html"})) {
        mode_ = Mode::AfterAfterFrameset;
    } else if (is_start(t, {"noframes"})) {
        in_head(t);
    }
}

void TreeModel::after_after_body(const Token& t) {
    if (t.kind == Token::Space || is_start(t, {"html"})) {
        in_body(t);
    } else {
        mode_ = Mode::InBody;
        reprocess_ = true;
    }
}

void TreeModel::after_after_frameset(const Token& t) {
    if (t.kind == Token::Space || is_start(t, {"html"})) {
        in_body(t);
    } else if (is_start(t, {"noframes"})) {
        in_head(t);
    }
}

}  // namespace

PageShape measure_page(std::string_view page, const PageLimits& limits,
                       std::vector<PageRange>* decoded) {
    TreeModel model(limits);
    // One attribute past the limit is enough to tell that a tag passes it.
    const std::size_t kept = std::max(limits.attributes_per_tag, limits.attributes_per_tag + 1);
    HtmlTokenizer tokenizer(page, kept, decoded);
    HtmlTag tag;
    auto identity = [](const std::string& name) -> std::string_view {
        return (flags_of(name) & KNOWN) ? std::string_view(name) : std::string_view("?");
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
