// The tree construction before the body, in the body, and the adoption agency.

#include "exchange/html_tree_model.h"

namespace pagewell::exchange::page_model {

// Formatting elements count as the same for the parser when their names and attributes (names
// and values, in any order, a repeated name taking its first value) are. Values are compared as
// written, so two that the parser decodes alike count as different: more copies, never fewer.
// Parser versions differ in how they compare attributes (in order or not, duplicates dropped or
// not); attributes written alike, in the same order, are equal for all of them. Tags the parser
// might take as equal but this key does not leave more entries in the list, never fewer: the
// scan then counts deeper.
std::string formatting_key(const HtmlTag& tag) {
    // The key is the tag name, then a NUL, the name, "=" and the value as written for each kept
    // attribute: a link with href x and id y gives a, NUL, href=x, NUL, id=y. Attribute order is
    // part of the key.
    std::string key = tag.name;
    for (const auto& [name, value] : tag.attributes) {
        key += '\0';
        key += name;
        key += '=';
        key += value;
    }
    return key;
}

// The first attribute named type decides and later ones are not looked at. The value must be
// exactly six characters and match in either case: "HIDDEN" counts, " hidden" with a leading space
// does not. Without a type attribute the answer is false.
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

// One call runs one handler. A handler that only prepares the way for a token changes mode_ and
// sets reprocess_ instead of dispatching again itself, so the same token has to come back here in
// the new mode.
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

// Derives the mode from the open elements, innermost first, so the stack must already be in its
// final state when this is called. The entry at index 0 is the last candidate and ends the search
// in any case.
void TreeModel::reset_insertion_mode() {
    for (std::size_t i = stack_.size(); i-- > 0;) {
        const std::string& name = stack_[i].name;
        const bool last = i == 0;
        if (name == "select") {
            mode_ = Mode::InSelect;
            // A select inside a table needs the table-aware mode. The search goes outward from the
            // select and stops at a template, whose content does not belong to a table around it;
            // index 0 is not examined.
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
            // The innermost template's own mode is the last one on the list, so a closed template
            // must be taken off that list before the mode is reset.
            mode_ = template_modes_.empty() ? Mode::InBody : template_modes_.back();
            return;
        }
        if (name == "head" && !last) { mode_ = Mode::InHead; return; }
        if (name == "body") { mode_ = Mode::InBody; return; }
        if (name == "frameset") { mode_ = Mode::InFrameset; return; }
        // With nothing more specific open, head_made_ tells whether a head is still to come or is
        // already behind.
        if (name == "html") { mode_ = head_made_ ? Mode::AfterHead : Mode::BeforeHead; return; }
        if (last) { mode_ = Mode::InBody; return; }
    }
    // Reached only with an empty stack.
    mode_ = Mode::InBody;
}

void TreeModel::initial(const Token& t) {
    // White space here leaves no trace; any other token, a NUL included, moves on to the next mode
    // and is read again there.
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
    // Stray end tags are dropped without making an html element. The four exceptions fall through:
    // html is supplied and the end tag is read again in the next mode.
    if (t.kind == Token::EndTag && !one_of(t.name, {"head", "body", "html", "br"})) return;
    insert("html");
    mode_ = Mode::BeforeHead;
    reprocess_ = true;
}

void TreeModel::before_head(const Token& t) {
    if (t.kind == Token::Space) return;
    if (is_start(t, {"html"})) {
        // Goes through the body's rules, where an html start tag returns at once: no second html
        // element is opened or counted.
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
    // The head is supplied. head_made_ is set here as well as for a written head, because
    // reset_insertion_mode relies on it once the head has left the stack.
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
        // The head is taken to be the current element: text elements return to this mode after
        // their own pop, and noscript and template have modes of their own.
        pop();
        mode_ = Mode::AfterHead;
    } else if (is_end(t, {"body", "html", "br"})) {
        pop();
        mode_ = Mode::AfterHead;
        reprocess_ = true;
    } else if (is_start(t, {"template"})) {
        // A template opens three things together: its element, a marker in the formatting list and
        // an entry in template_modes_. The end tag below undoes all three, so a change to one side
        // needs the same change on the other.
        insert(t.name);
        add_marker();
        frameset_ok_ = false;
        mode_ = Mode::InTemplate;
        template_modes_.push_back(Mode::InTemplate);
    } else if (is_end(t, {"template"})) {
        // A stray end tag must leave here, or it would clear formatting entries and drop a
        // template mode that belong to something else.
        if (!has_open("template")) return;
        while (!stack_.empty() && (current().flags & ALL_IMPLIED)) pop();
        pop_until_popped("template");
        clear_to_last_marker();
        if (!template_modes_.empty()) template_modes_.pop_back();
        // Comes last, since it reads both the stack and template_modes_ as the closed template
        // leaves them.
        reset_insertion_mode();
    } else if (is_start(t, {"head"}) || t.kind == Token::EndTag) {
        return;
    } else {
        // Anything else ends the head and is read again after it; text in the head therefore ends
        // up in the body.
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
        // These follow the head's rules while noscript stays open on the stack, so a link counts
        // as its child.
        in_head(t);
    } else if (is_start(t, {"head", "noscript"}) ||
               (t.kind == Token::EndTag && t.name != "br")) {
        return;
    } else {
        // Closes noscript only. The token then comes to the head's rules, which may close the head
        // in turn.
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
    } else if (t.kind == Token::StartTag && (tag_kinds(t.name) & HEAD_CONTENT)) {
        // Back into the head for this one element.
        stack_.push_back({"head", tag_kinds("head"), ++next_id_, 0});
        const std::uint64_t head = stack_.back().id;
        // The handler may leave a new element open above the temporary head, such as a style or a
        // template, so the head is looked up by id afterwards and taken out from beneath it rather
        // than popped.
        in_head(t);
        std::size_t at = index_of(head);
        if (at != NONE) remove_at(at);
    } else if (is_end(t, {"template"})) {
        in_head(t);
    } else if (is_start(t, {"head"}) ||
               (t.kind == Token::EndTag && !one_of(t.name, {"body", "html", "br"}))) {
        return;
    } else {
        // Unlike a written body tag, a supplied body leaves frameset_ok_ alone, so a frameset that
        // follows can still replace it. A NUL gets this far too: it opens the body and is then
        // dropped there.
        insert("body");
        mode_ = Mode::InBody;
        reprocess_ = true;
    }
}

void TreeModel::text_content(const Token& t) {
    if (t.kind == Token::Space || t.kind == Token::Null || t.kind == Token::Text) return;
    // Takes off the text element itself; original_ is the mode to go back to after it.
    pop();  // the end tag, or anything at the end of the page
    mode_ = original_;
}

void TreeModel::in_body(const Token& t) {
    switch (t.kind) {
    case Token::Space:
        // White space reopens formatting elements as other text does, but leaves frameset_ok_ as
        // it is: a page with just spaces before its frameset still gets the frameset.
        reconstruct();
        return;
    case Token::Null:
        return;  // dropped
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
    // A frameset may replace the body only while nothing has ruled it out and the body is the
    // second element on the stack. Otherwise the tag is dropped and the stack stays as it is.
    if (stack_.size() < 2 || stack_[1].name != "body" || !frameset_ok_) return;
    while (stack_.size() > 1) pop();
    // The entries belong to elements that have just left the stack; kept, they could be reopened
    // inside the new content.
    formatting_.clear();
    insert("frameset");
    mode_ = Mode::InFrameset;
}

void TreeModel::in_body_start(const Token& t) {
    const HtmlTag& tag = *t.tag;
    const std::string_view name = t.name;
    const std::uint32_t flags = tag_kinds(name);
    if (name == "html") return;  // its attributes go to the html element
    if (flags & HEAD_CONTENT) {
        in_head(t);
    } else if (name == "body") {
        // A second body tag opens nothing. It only shows that the page means to have a body, which
        // rules out a frameset.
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
        // Only a heading that is the current element is closed: h1 followed directly by h2 makes
        // siblings, but with a span open inside the h1 the h2 nests.
        if (current().flags & HEADING) pop();
        insert(name);
    } else if (name == "pre" || name == "listing") {
        close_p_in_button_scope();
        insert(name);
        frameset_ok_ = false;
    } else if (name == "form") {
        // form_ holds the id of the open form, 0 for none. While it is set, another form tag
        // outside a template is ignored, so forms do not add depth by nesting in each other.
        if (form_ != 0 && !has_open("template")) return;
        close_p_in_button_scope();
        std::uint64_t form = insert(name).id;
        // A form inside a template is not recorded; its end tag finds it by name instead.
        if (!has_open("template")) form_ = form;
    } else if (name == "li" || name == "dd" || name == "dt") {
        frameset_ok_ = false;
        // Looks outward for an item that the new one ends. With li and div open, a new li passes
        // the div, finds the old li and closes both; a special element other than address, div and
        // p stops the search, and the new item nests.
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const Open& node = stack_[i];
            bool same = name == "li" ? node.name == "li" : (node.name == "dd" || node.name == "dt");
            if (same) {
                // A copy, because node refers to a stack entry that is about to be popped.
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
        // No mode change goes with it: the content setting makes the rest of the page text, so no
        // end tag will follow.
        content_ = ContentMode::PlainText;
    } else if (name == "button") {
        if (in_scope("button")) {
            // Buttons do not nest: the open one is closed and the tag is read again, this time
            // with no button in scope, and goes on to be inserted.
            implicitly_close("button");
            reprocess_ = true;
            return;
        }
        reconstruct();
        insert(name);
        frameset_ok_ = false;
    } else if (name == "a") {
        // Links do not nest either. An earlier link is looked for in the formatting list, not on
        // the stack, and only back to the last marker.
        for (std::size_t k = formatting_.size(); k-- > 0;) {
            if (formatting_[k].marker) break;
            if (formatting_[k].name != "a") continue;
            adoption_agency("a");
            // Whatever the adoption agency left of the old link is closed for good.
            for (std::size_t j = formatting_.size(); j-- > 0;) {
                if (formatting_[j].marker) break;
                if (formatting_[j].name != "a") continue;
                // The adoption agency may return with the link still listed, for example when it
                // is not in scope. It then leaves the list and the stack, while elements opened
                // inside it stay open.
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
        // Reopening comes before the scope test, so that a nobr that was waiting in the list is
        // seen by it. The adoption agency can close formatting elements around the nobr, hence the
        // second call.
        reconstruct();
        if (in_scope("nobr")) {
            adoption_agency("nobr");
            reconstruct();
        }
        insert(name);
        add_formatting(tag);
    } else if (flags & FORMATTING) {
        reconstruct();
        // The element goes on the stack before its entry goes on the list: the two are tied by one
        // id, which the adoption agency uses to get from one to the other.
        insert(name);
        add_formatting(tag);
    } else if (one_of(name, {"applet", "marquee", "object"})) {
        reconstruct();
        insert(name);
        // The marker shields the formatting outside: searches of the list for an end tag or an
        // earlier link stop here. The matching end tag clears it.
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
        // Inserted without reopening formatting elements and without touching frameset_ok_, unlike
        // the leaves above.
        insert_leaf(name);
    } else if (name == "hr") {
        close_p_in_button_scope();
        insert_leaf(name);
        frameset_ok_ = false;
    } else if (name == "isindex") {
        reconstruct();
        insert(name);
        // Without the closing slash it stays open and takes what follows as its content, which
        // adds a level.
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
        // Must be read before mode_ is overwritten: table modes can hand a tag to these rules with
        // mode_ unchanged, and that is how a select inside a table is recognized.
        const bool in_table = mode_ == Mode::InTable || mode_ == Mode::InCaption ||
                              mode_ == Mode::InTableBody || mode_ == Mode::InRow ||
                              mode_ == Mode::InCell;
        mode_ = in_table ? Mode::InSelectInTable : Mode::InSelect;
    } else if (name == "option" || name == "optgroup") {
        // Only an option that is the current element gives way, so two options in a row are
        // siblings.
        if (current_is("option")) pop();
        reconstruct();
        insert(name);
    } else if (one_of(name, {"rb", "rp", "rt", "rtc"})) {
        // An rt or rp may stand inside an rtc, so an open rtc is spared for these two.
        if (in_scope("ruby")) generate_implied_end_tags(name == "rt" || name == "rp" ? "rtc" : "");
        insert(name);
    } else if (one_of(name, {"caption", "col", "colgroup", "frame", "head", "tbody", "td",
                             "tfoot", "th", "thead", "tr"})) {
        // Parts of a table, a head or a frame mean nothing in the body: the tag is dropped and
        // adds neither an element nor a level.
        return;
    } else {
        reconstruct();
        insert(name);
    }
}

void TreeModel::in_body_end(const Token& t) {
    const std::string_view name = t.name;
    const std::uint32_t flags = tag_kinds(name);
    if (name == "template") {
        in_head(t);
    } else if (name == "body" || name == "html") {
        if (!in_scope("body")) return;
        // Nothing is popped. The body stays on the stack, so content after its end tag can still
        // go into it.
        mode_ = Mode::AfterBody;
        if (name == "html") reprocess_ = true;
    } else if ((flags & BLOCK && name != "p") ||
               one_of(name, {"button", "listing", "pre"})) {
        if (in_scope(name)) implicitly_close(name);
    } else if (name == "form") {
        if (has_open("template")) {
            if (!in_scope("form")) return;
            generate_implied_end_tags();
            // Inside a template the form closes only if nothing but implied end tags stood in the
            // way; with a span still open in it, the end tag does nothing.
            if (!current_is("form")) return;
            pop_until_popped("form");
            return;
        }
        const std::uint64_t form = form_;
        // Cleared before the checks, so a new form may open even when this end tag turns out not
        // to reach the old one.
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
        // The entry comes out of the middle of the stack: html, body, form, div becomes html,
        // body, div.
        if (at != NONE) remove_at(at);  // what it holds stays open
    } else if (name == "p") {
        if (!in_button_scope("p")) {
            // On the second reading the p just inserted is in scope and gets closed, so a stray
            // end tag still costs one element.
            insert("p");  // an empty paragraph, closed right away
            reprocess_ = true;
            return;
        }
        implicitly_close("p");
    } else if (name == "li") {
        // The search also stops at LIST_SCOPE elements, so an end tag in an inner list does not
        // close an item of the outer one.
        if (in_scope("li", SCOPE | LIST_SCOPE)) implicitly_close("li");
    } else if (name == "dd" || name == "dt") {
        if (in_scope(name)) implicitly_close(name);
    } else if (flags & HEADING) {
        // The level need not match: the end tag of h3 closes an open h1. The loop below pops up to
        // and including the nearest heading.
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
        // Done only once the element was found, so that an unmatched end tag does not clear a
        // marker set by another element.
        clear_to_last_marker();
    } else if (name == "br") {
        reconstruct();
        insert_leaf("br");
    } else {
        any_other_end_tag(name);
    }
}

void TreeModel::any_other_end_tag(std::string_view name) {
    // The nearest element of that name is closed with everything above it, unless a special
    // element comes first. With span and div open, the end tag of span stops at the div and is
    // ignored.
    for (std::size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) {
            // The name is passed so that elements of this name are not closed as implied ones.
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
    // An element of this name that has no list entry needs no copy; closing it is enough.
    if (current_is(name) && entry_of(current().id) == NONE) {
        pop();
        return;
    }
    // Each round moves one block out. For b, p and the end tag of b, the first round turns html,
    // body, b, p into html, body, p, b-copy; the second finds no block above the copy, pops it and
    // returns. The limit leaves deeper misnesting partly unresolved.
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
        // Listed but no longer open: there is nothing to close, only the entry to forget.
        if (at == NONE) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(entry));
            return;
        }
        if (!in_scope(name)) return;
        std::size_t furthest = NONE;
        // The lowest special element above the formatting one, which is the outermost block inside
        // it. Blocks further in move along with it.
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
        // Ids are kept instead of indexes, because the steps below remove and insert stack
        // entries.
        const std::uint64_t common_id = stack_[common].id;
        const std::uint64_t block = stack_[furthest].id;
        const std::size_t block_depth_before = stack_[furthest].depth;
        // The place in the list where the copy of the formatting element will go. Each erasure
        // before it has to move it down by one.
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
            // A node that was just removed has no index any more; saved is where it stood, so the
            // entry one below is the next to look at.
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
            // Copies are real elements in the parser's tree, so they and their attributes count
            // against the page's limits although the page did not write them.
            ++shape_.elements;
            shape_.attributes += formatting_[listed].attributes;
            // The copy takes over the old element's place in both the stack and the list. Changing
            // one id without the other would make the entry look closed.
            stack_[index].id = copy;
            formatting_[listed].id = copy;
            // For the copy nearest the block, the bookmark moves right behind its entry, so the
            // formatting element's copy is listed after it, as it will stand inside it.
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
        // Erasing an entry before the bookmark moves the target down: entry 2 with bookmark 3
        // gives an insertion at 2.
        if (old_entry < bookmark) --bookmark;
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(old_entry));
        const std::uint64_t copy = ++next_id_;
        ++shape_.elements;
        shape_.attributes += moved.attributes;
        moved.id = copy;
        formatting_.insert(formatting_.begin() + static_cast<std::ptrdiff_t>(bookmark), moved);

        const std::size_t element_index = index_of(element);
        // Taken by value, since the entry is removed next. The block's index is looked up after
        // that removal, which may have shifted it.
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
        // The copy now stands between the block and its children, hence two levels below depth. A
        // block that goes from level 4 to 6 had children at 5 and now has them at 8, a shift of 3;
        // if it rises by one level or more, nothing is shifted.
        const std::size_t children_after = depth + 2;
        if (children_after > children_before) {
            const std::size_t shift = children_after - children_before;
            for (std::size_t k = insert_at + 1; k < stack_.size(); ++k) stack_[k].depth += shift;
            shape_.depth += shift;
        }
    }
}

}  // namespace pagewell::exchange::page_model
