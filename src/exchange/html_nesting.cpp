#include "exchange/html_nesting.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pagewell::exchange {
namespace {

// What the tree builder needs to know of an element name.
enum Flag : std::uint32_t {
    SPECIAL = 1u << 0,       // stops the searches for li/dd/dt and "any other end tag"
    FORMATTING = 1u << 1,    // kept in the list of formatting elements, reopened after early closes
    MARKER = 1u << 2,        // starts a new section of that list (cells, captions, objects)
    SCOPE = 1u << 3,         // bounds the default scope
    BUTTON_SCOPE = 1u << 4,  // bounds the button scope as well
    LIST_SCOPE = 1u << 5,    // bounds the list-item scope as well
    TABLE_SCOPE = 1u << 6,   // bounds the table scope
    VOID = 1u << 7,          // never has content
    CLOSES_P = 1u << 8,      // closes an open paragraph
    HEADING = 1u << 9,
    RAW_TEXT = 1u << 10,     // its content is text up to its own end tag
    NO_REOPEN = 1u << 11,    // opened without reopening the formatting elements closed early
};

const std::unordered_map<std::string_view, std::uint32_t>& html_flags() {
    static const std::unordered_map<std::string_view, std::uint32_t> flags = [] {
        std::unordered_map<std::string_view, std::uint32_t> f;
        auto add = [&f](std::initializer_list<std::string_view> names, std::uint32_t flag) {
            for (auto name : names) f[name] |= flag;
        };
        add({"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
             "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup", "dd",
             "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure",
             "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head",
             "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link",
             "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes",
             "noscript", "object", "ol", "p", "param", "plaintext", "pre", "script", "section",
             "select", "source", "style", "summary", "table", "tbody", "td", "template",
             "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"},
            SPECIAL);
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
             "tt", "u"},
            FORMATTING);
        add({"applet", "marquee", "object", "td", "th", "caption", "template"}, MARKER);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"},
            SCOPE | BUTTON_SCOPE | LIST_SCOPE);
        add({"button"}, BUTTON_SCOPE);
        add({"ol", "ul"}, LIST_SCOPE);
        add({"html", "table", "template"}, TABLE_SCOPE);
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
             "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"},
            VOID);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
             "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
             "main", "menu", "nav", "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4",
             "h5", "h6", "pre", "listing", "form", "plaintext", "li", "dd", "dt", "hr", "xmp"},
            CLOSES_P);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, HEADING);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
             "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
             "main", "menu", "nav", "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4",
             "h5", "h6", "pre", "listing", "form", "li", "dd", "dt", "plaintext", "table", "hr",
             "textarea", "iframe", "noembed", "rb", "rtc", "rp", "rt", "html", "body",
             "frameset", "base", "basefont", "bgsound", "link", "meta", "noframes", "script",
             "style", "template", "title", "caption", "col", "colgroup", "frame", "head",
             "tbody", "td", "tfoot", "th", "thead", "tr", "param", "source", "track"},
            NO_REOPEN);
        add({"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"},
            RAW_TEXT);
        return f;
    }();
    return flags;
}

std::uint32_t flags_of(std::string_view name) {
    const auto& table = html_flags();
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

struct Open {
    std::string name;
    std::uint32_t flags = 0;
    std::uint64_t id = 0;
};

struct Active {
    std::string key;  // name and attributes: reopening stops at three equal ones
    std::string name;
    bool marker = false;
    std::uint64_t id = 0;  // the open element it stands for, while that is on the stack
};

class TreeModel {
public:
    explicit TreeModel(std::size_t give_up_above) : limit_(give_up_above) {}

    std::size_t deepest() const { return deepest_; }
    bool gave_up() const { return deepest_ > limit_; }

    // True when the caller must skip the element's content as text.
    bool start_tag(const std::string& name, std::string_view attributes);
    void end_tag(const std::string& name);
    void text();

private:
    void push(const std::string& name, std::uint32_t flags) {
        stack_.push_back({name, flags, ++next_id_});
        on_stack_.insert(next_id_);
        ++open_count_[name];
        note_depth();
    }

    void note_depth() { deepest_ = std::max(deepest_, stack_.size() + remembered_); }

    bool is_on_stack(const Active& entry) const { return on_stack_.count(entry.id) != 0; }

    void pop_top() {
        Open top = std::move(stack_.back());
        stack_.pop_back();
        on_stack_.erase(top.id);
        --open_count_[top.name];
        if (listed_.count(top.id) != 0) ++remembered_;  // reopened by the parser later on
        if (top.flags & MARKER) clear_to_last_marker();
    }

    void pop_until(std::size_t index) {
        while (stack_.size() > index) pop_top();
    }

    void forget(const Active& entry) {
        if (entry.marker) return;
        listed_.erase(entry.id);
        if (!is_on_stack(entry)) --remembered_;
    }

    void clear_to_last_marker() {
        while (!active_.empty()) {
            Active entry = std::move(active_.back());
            active_.pop_back();
            if (entry.marker) break;
            forget(entry);
        }
    }

    // The parser reopens the formatting elements closed early (as copies) before text and
    // before inline elements: the copies enclose what follows.
    void reopen_formatting() {
        if (nearest_in_context("select") != NONE) return;
        std::size_t first = active_.size();
        while (first > 0 && !active_[first - 1].marker && !is_on_stack(active_[first - 1])) {
            --first;
        }
        for (std::size_t j = first; j < active_.size(); ++j) {
            listed_.erase(active_[j].id);
            push(active_[j].name, flags_of(active_[j].name));
            active_[j].id = next_id_;
            listed_.insert(next_id_);
            --remembered_;
            note_depth();
        }
    }

    void erase_active(std::size_t index) {
        forget(active_[index]);
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    std::size_t nearest(const std::string& name) const {
        auto count = open_count_.find(name);
        if (count == open_count_.end() || count->second == 0) return NONE;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == name) return i;
        }
        return NONE;
    }

    // The nearest open `name` that governs how tags are taken: a template starts afresh.
    std::size_t nearest_in_context(const std::string& name) const {
        auto count = open_count_.find(name);
        if (count == open_count_.end() || count->second == 0) return NONE;
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == name) return i;
            if (stack_[i].name == "template") return NONE;
        }
        return NONE;
    }

    bool select_in_table(std::size_t select) const {
        std::size_t table = nearest_in_context("table");
        return table != NONE && table < select;
    }

    static bool is_table_part(std::string_view name) {
        return name == "caption" || name == "table" || name == "tbody" || name == "tfoot" ||
               name == "thead" || name == "tr" || name == "td" || name == "th";
    }

    // Index of `name` when it is in the scope bounded by `boundaries`, else NONE.
    std::size_t in_scope(std::string_view name, std::uint32_t boundaries) const {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].name == name) return i;
            if (stack_[i].flags & boundaries) return NONE;
        }
        return NONE;
    }

    void close_p() {
        std::size_t p = in_scope("p", SCOPE | BUTTON_SCOPE);
        if (p != NONE) pop_until(p);
    }

    void close_list_item(std::string_view a, std::string_view b) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const Open& node = stack_[i];
            if (node.name == a || node.name == b) {
                pop_until(i);
                return;
            }
            if ((node.flags & SPECIAL) && node.name != "address" && node.name != "div" &&
                node.name != "p") {
                return;
            }
        }
    }

    void add_formatting(const std::string& name, std::string_view attributes) {
        std::string key = name;
        key += ' ';
        key += attributes;
        std::size_t equal = 0;
        std::size_t earliest = NONE;
        for (std::size_t j = active_.size(); j-- > 0;) {
            if (active_[j].marker) break;
            if (active_[j].key == key) {
                ++equal;
                earliest = j;
            }
        }
        if (equal >= 3) erase_active(earliest);
        active_.push_back({std::move(key), name, false, stack_.back().id});
        listed_.insert(stack_.back().id);
    }

    void formatting_end(const std::string& name);
    void any_other_end_tag(const std::string& name);
    bool table_start_tag(const std::string& name);
    void end_form();

    std::vector<Open> stack_;
    std::vector<Active> active_;
    std::unordered_set<std::uint64_t> on_stack_;  // ids of the open elements
    std::unordered_set<std::uint64_t> listed_;    // ids that entries of active_ stand for
    std::unordered_map<std::string, std::size_t> open_count_;
    std::size_t remembered_ = 0;  // formatting elements closed early that the parser reopens
    std::size_t framesets_ = 0;   // open frameset tags
    bool form_open_ = false;
    std::size_t deepest_ = 0;
    std::size_t limit_;
    std::uint64_t next_id_ = 0;
};

bool TreeModel::start_tag(const std::string& name, std::string_view attributes) {
    std::uint32_t flags = flags_of(name);
    if (name == "frameset") {
        // Where the parser takes a frameset it drops the body and, from then on, every tag but
        // framesets and frames; elsewhere it ignores the tag. Framesets are counted on their own
        // and the larger of the two depths stands.
        ++framesets_;
        deepest_ = std::max(deepest_, framesets_);
        return false;
    }
    // Inside a select the parser takes only a few tags and drops the rest, raw-text ones too.
    std::size_t select = nearest_in_context("select");
    if (select != NONE) {
        if (name == "select") {
            pop_until(select);
            return false;
        }
        if (name == "input" || name == "keygen" || name == "textarea" ||
            (is_table_part(name) && select_in_table(select))) {
            pop_until(select);  // closes the select; the tag then counts as anywhere else
        } else if (name != "option" && name != "optgroup" && name != "script" &&
                   name != "template") {
            return false;
        }
    }
    if (name == "html" || name == "head" || name == "body") return false;
    if (flags & RAW_TEXT) {
        if (name == "xmp") {
            close_p();
            reopen_formatting();
        }
        return true;
    }
    if (name == "plaintext") {
        close_p();
        push(name, flags);
        return true;
    }
    if (name == "li") close_list_item("li", "li");
    if (name == "dd" || name == "dt") close_list_item("dd", "dt");
    if (flags & CLOSES_P) close_p();
    if ((flags & HEADING) && !stack_.empty() && (stack_.back().flags & HEADING)) pop_top();
    if (name == "a") {
        for (std::size_t j = active_.size(); j-- > 0;) {
            if (active_[j].marker) break;
            if (active_[j].name == "a") {
                formatting_end(name);
                break;
            }
        }
    }
    if (name == "nobr" && in_scope("nobr", SCOPE) != NONE) formatting_end(name);
    if (name == "button") {
        std::size_t button = in_scope("button", SCOPE);
        if (button != NONE) pop_until(button);
    }
    if (name == "option" && !stack_.empty() && stack_.back().name == "option") pop_top();
    if (name == "optgroup") {
        if (!stack_.empty() && stack_.back().name == "option") pop_top();
        if (!stack_.empty() && stack_.back().name == "optgroup") pop_top();
    }
    if (name == "form") {
        // While a form is open (even one closed implicitly) the parser ignores further forms.
        bool in_template = nearest("template") != NONE;
        if (form_open_ && !in_template) return false;
        if (!in_template) form_open_ = true;
    }
    if (table_start_tag(name)) return false;
    if (!(flags & NO_REOPEN)) reopen_formatting();
    if (flags & VOID) return false;
    push(name, flags);
    if (flags & FORMATTING) add_formatting(name, attributes);
    if (flags & MARKER) active_.push_back({{}, {}, true, 0});
    return false;
}

// Rows and cells close the open ones of their table and get the rows and bodies that the parser
// supplies. Returns true when the tag needs nothing further.
bool TreeModel::table_start_tag(const std::string& name) {
    bool cell = name == "td" || name == "th";
    bool section = name == "tbody" || name == "thead" || name == "tfoot";
    if (!cell && !section && name != "tr" && name != "caption" && name != "colgroup" &&
        name != "col" && name != "table") {
        return false;
    }
    std::size_t table = nearest_in_context("table");
    if (name == "table") {
        // A table directly inside a table (not in a cell) closes the outer one.
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const std::string& n = stack_[i].name;
            if (n == "td" || n == "th" || n == "caption" || n == "template") break;
            if (n == "table") {
                pop_until(i);
                break;
            }
        }
        return false;
    }
    if (table == NONE) {
        // Outside a table the parser drops them. In a template it takes them, adding the rows
        // and bodies they need.
        if (nearest("template") == NONE) return true;
        if (cell || name == "tr") push("tbody", flags_of("tbody"));
        if (cell) push("tr", flags_of("tr"));
        return name == "col";
    }
    if (cell) {
        for (std::size_t i = stack_.size(); i-- > table + 1;) {
            if (stack_[i].name == "td" || stack_[i].name == "th") {
                pop_until(i);
                break;
            }
        }
        bool has_row = false;
        bool has_section = false;
        for (std::size_t i = table + 1; i < stack_.size(); ++i) {
            const std::string& n = stack_[i].name;
            has_row = has_row || n == "tr";
            has_section = has_section || n == "tbody" || n == "thead" || n == "tfoot";
        }
        if (!has_row) {
            if (!has_section) push("tbody", flags_of("tbody"));
            push("tr", flags_of("tr"));
        }
        return false;
    }
    if (name == "tr") {
        std::size_t body = NONE;
        for (std::size_t i = table + 1; i < stack_.size(); ++i) {
            const std::string& n = stack_[i].name;
            if (n == "tbody" || n == "thead" || n == "tfoot") body = i;
        }
        if (body != NONE) {
            pop_until(body + 1);
        } else {
            pop_until(table + 1);
            push("tbody", flags_of("tbody"));
        }
        return false;
    }
    if (name == "col") {
        if (stack_.back().name != "colgroup") {
            pop_until(table + 1);
            push("colgroup", flags_of("colgroup"));
        }
        return true;
    }
    pop_until(table + 1);  // sections, captions and column groups start at the table itself
    return false;
}

void TreeModel::formatting_end(const std::string& name) {
    std::size_t j = NONE;
    for (std::size_t k = active_.size(); k-- > 0;) {
        if (active_[k].marker) break;
        if (active_[k].name == name) {
            j = k;
            break;
        }
    }
    if (j == NONE) {
        any_other_end_tag(name);
        return;
    }
    if (!is_on_stack(active_[j])) {
        erase_active(j);
        return;
    }
    std::size_t i = NONE;
    for (std::size_t k = stack_.size(); k-- > 0;) {
        if (stack_[k].id == active_[j].id) {
            i = k;
            break;
        }
    }
    if (i == NONE) return;
    for (std::size_t k = i + 1; k < stack_.size(); ++k) {
        if (stack_[k].flags & SCOPE) return;  // not in scope: the parser ignores the tag
    }
    std::size_t furthest = NONE;
    for (std::size_t k = i + 1; k < stack_.size(); ++k) {
        if (stack_[k].flags & SPECIAL) {
            furthest = k;
            break;
        }
    }
    if (furthest == NONE) {
        erase_active(j);
        pop_until(i);
        return;
    }
    // The parser moves a copy of the element inside the furthest block: as deep as before.
    Open moved = std::move(stack_[i]);
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
    stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(furthest), std::move(moved));
}

void TreeModel::text() { reopen_formatting(); }

// Outside templates the parser takes only the form itself off the stack, not what it holds.
void TreeModel::end_form() {
    if (nearest("template") != NONE) {
        std::size_t form = in_scope("form", SCOPE);
        if (form != NONE) pop_until(form);
        return;
    }
    if (!form_open_) return;
    form_open_ = false;
    std::size_t form = in_scope("form", SCOPE);
    if (form == NONE) return;
    --open_count_[stack_[form].name];
    on_stack_.erase(stack_[form].id);
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(form));
}

void TreeModel::any_other_end_tag(const std::string& name) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) {
            pop_until(i);
            return;
        }
        if (stack_[i].flags & SPECIAL) return;
    }
}

void TreeModel::end_tag(const std::string& name) {
    std::size_t select = nearest_in_context("select");
    if (select != NONE) {
        if (name == "select") {
            pop_until(select);
            return;
        }
        if (name == "option" || name == "optgroup") {
            if (name == "optgroup" && stack_.size() >= 2 && stack_.back().name == "option" &&
                stack_[stack_.size() - 2].name == "optgroup") {
                pop_top();
            }
            if (stack_.back().name == name) pop_top();
            return;
        }
        if (is_table_part(name) && select_in_table(select) &&
            in_scope(name, TABLE_SCOPE) != NONE) {
            pop_until(select);
        } else if (name != "template") {
            return;  // dropped
        }
    }
    if (name == "frameset") {
        if (framesets_ > 0) --framesets_;
        return;
    }
    if (name == "br") {
        start_tag(name, {});  // taken as <br>
        return;
    }
    if (name == "html" || name == "head" || name == "body") return;
    if (name == "form") {
        end_form();
        return;
    }
    std::uint32_t flags = flags_of(name);
    std::size_t found = NONE;
    if (name == "p") {
        found = in_scope("p", SCOPE | BUTTON_SCOPE);
    } else if (name == "li") {
        found = in_scope("li", SCOPE | LIST_SCOPE);
    } else if (flags & HEADING) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].flags & HEADING) {
                found = i;
                break;
            }
            if (stack_[i].flags & SCOPE) break;
        }
    } else if (flags & FORMATTING) {
        formatting_end(name);
        return;
    } else if (is_table_part(name) || name == "colgroup") {
        // Table parts that a template took without a table are never closed here: closing
        // them could close more than the parser does.
        if (nearest_in_context("table") == NONE) return;
        found = in_scope(name, TABLE_SCOPE);
    } else if (flags & SPECIAL) {
        found = in_scope(name, SCOPE);
    } else {
        any_other_end_tag(name);
        return;
    }
    if (found != NONE) pop_until(found);
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct Tag {
    std::string name;
    std::string_view attributes;
    std::size_t end = 0;  // just past the '>'
};

// Reads the tag whose name starts at `pos`; nothing when the page ends inside it.
bool read_tag(std::string_view page, std::size_t pos, Tag& tag) {
    std::size_t i = pos;
    tag.name.clear();
    while (i < page.size() && !is_html_space(page[i]) && page[i] != '/' && page[i] != '>') {
        tag.name += ascii_lower(page[i]);
        ++i;
    }
    std::size_t attributes_start = i;
    while (i < page.size()) {
        char c = page[i];
        if (c == '>') {
            tag.attributes = page.substr(attributes_start, i - attributes_start);
            tag.end = i + 1;
            return true;
        }
        if (c == '/' || is_html_space(c)) {
            ++i;
            continue;
        }
        // An attribute name, then perhaps "=" and a value.
        while (i < page.size() && !is_html_space(page[i]) && page[i] != '/' && page[i] != '>' &&
               page[i] != '=') {
            ++i;
        }
        while (i < page.size() && is_html_space(page[i])) ++i;
        if (i < page.size() && page[i] == '=') {
            ++i;
            while (i < page.size() && is_html_space(page[i])) ++i;
            if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
                std::size_t close = page.find(page[i], i + 1);
                if (close == std::string_view::npos) return false;
                i = close + 1;
            } else {
                while (i < page.size() && !is_html_space(page[i]) && page[i] != '>') ++i;
            }
        }
    }
    return false;
}

// Position just past the end tag of a raw-text element, or npos when the page ends first.
std::size_t skip_raw_text(std::string_view page, std::size_t pos, const std::string& name) {
    while (true) {
        std::size_t lt = page.find("</", pos);
        if (lt == std::string_view::npos) return std::string_view::npos;
        std::size_t i = lt + 2;
        std::size_t k = 0;
        while (k < name.size() && i + k < page.size() && ascii_lower(page[i + k]) == name[k]) ++k;
        std::size_t after = i + k;
        if (k == name.size() &&
            (after >= page.size() || is_html_space(page[after]) || page[after] == '/' ||
             page[after] == '>')) {
            std::size_t gt = page.find('>', after);
            return gt == std::string_view::npos ? std::string_view::npos : gt + 1;
        }
        pos = lt + 2;
    }
}

}  // namespace

std::size_t html_nesting_depth(std::string_view page, std::size_t give_up_above) {
    TreeModel model(give_up_above);
    Tag tag;
    std::size_t pos = 0;
    while (!model.gave_up()) {
        std::size_t lt = page.find('<', pos);
        if (lt != pos) model.text();
        if (lt == std::string_view::npos || lt + 1 >= page.size()) break;
        char next = page[lt + 1];
        if (next == '!') {
            // A comment ends at "-->" or "--!>"; a declaration at its '>'.
            std::size_t end = page.substr(lt + 2, 2) == "--"
                                  ? std::min(page.find("-->", lt + 2), page.find("--!>", lt + 2))
                                  : page.find('>', lt + 2);
            if (end == std::string_view::npos) break;
            pos = end + 1;
        } else if (next == '?') {
            std::size_t end = page.find('>', lt + 2);
            if (end == std::string_view::npos) break;
            pos = end + 1;
        } else if (next == '/') {
            if (lt + 2 < page.size() && is_ascii_alpha(page[lt + 2])) {
                if (!read_tag(page, lt + 2, tag)) break;
                model.end_tag(tag.name);
                pos = tag.end;
            } else {
                std::size_t end = page.find('>', lt + 2);
                if (end == std::string_view::npos) break;
                pos = end + 1;
            }
        } else if (is_ascii_alpha(next)) {
            if (!read_tag(page, lt + 1, tag)) break;
            pos = tag.end;
            if (model.start_tag(tag.name, tag.attributes)) {
                if (tag.name == "plaintext") break;
                pos = skip_raw_text(page, pos, tag.name);
                if (pos == std::string_view::npos) break;
            }
        } else {
            pos = lt + 1;
        }
    }
    return model.deepest();
}

}  // namespace pagewell::exchange
