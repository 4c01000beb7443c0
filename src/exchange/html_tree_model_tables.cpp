// The tree construction's table, select, template and after-body modes, and framesets.

#include "exchange/html_tree_model.h"

namespace pagewell::exchange::page_model {

// Returning without reprocess_ drops the token. The table modes for sections and rows hand over
// what they don't take themselves, so this also runs with a section or row as the current node.
void TreeModel::in_table(const Token& t) {
    // NUL is dropped here, directly in a table or moved in front of it.
    if (t.kind == Token::Space || t.kind == Token::Null) return;
    if (t.kind == Token::Text) {
        // Text in a table is moved in front of it, inside the formatting elements reopened there.
        foster_ = true;
        // Text makes no element of its own, so only the reopened copies count. With the table at
        // level 3 and a table part as current node, the first copy gets level 3, beside the table,
        // and the next one nests in it at 4.
        reconstruct();
        foster_ = false;
        return;
    }
    const std::string_view name = t.name;
    if (t.kind == Token::StartTag) {
        if (name == "caption") {
            // Popping down to the table first makes the caption its direct child, whatever was
            // left open in between.
            clear_to_context({"html", "table", "template"});
            // The marker stops reconstruct() from reopening in the caption what was closed before
            // it, and in_caption() clears the list back to it.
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
            // The missing colgroup is made first, then the same tag comes back to
            // in_column_group() as a leaf. Both count the tag's attributes: a col with 2 adds 2
            // elements and 4 attributes.
            insert("colgroup");
            mode_ = Mode::InColumnGroup;
            reprocess_ = true;
            return;
        }
        if (one_of(name, {"tbody", "tfoot", "thead", "td", "th", "tr"})) {
            clear_to_context({"html", "table", "template"});
            mode_ = Mode::InTableBody;
            // A bare cell is built up over three rounds, each adding one parent. With the table at
            // level 1, a td gives tbody 2 here, tr 3 in in_table_body() and td 4 in in_row().
            if (one_of(name, {"td", "th", "tr"})) {
                insert("tbody");
                reprocess_ = true;
            } else {
                insert(name);
            }
            return;
        }
        if (name == "table") {
            // The new table is taken again only if an open one was closed, in the mode that
            // reset_insertion_mode() chose. With none in table scope the tag is dropped, so it
            // can't come back here without end.
            if (close_table()) reprocess_ = true;
            return;
        }
        if (one_of(name, {"style", "script", "template"})) {
            in_head(t);
            return;
        }
        // A hidden input stays in the table, one level below the current node. Other inputs fall
        // through to the foster parenting at the end.
        if (name == "input" && is_hidden_input(*t.tag)) {
            insert_leaf(name);
            return;
        }
        if (name == "form") {
            if (form_ != 0 || has_open("template")) return;
            // The form is closed at once, so what follows doesn't nest in it, yet form_ still
            // holds its id and makes later forms here drop. The id is read before pop(), which
            // ends the life of the reference that insert() returned.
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
    // The flag holds for this one call and must be off again before the next token or round, or
    // ordinary table parts would be placed beside the table too. It changes a level only when the
    // current node is itself a table part.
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
        // Without a caption in table scope the token is dropped. Otherwise pop_until_popped()
        // would find none to stop at and empty the stack.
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
        // Text and other tags close the colgroup and are taken again by in_table(). If the current
        // node is something else, such as a template, they are dropped and the mode stays.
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
        // After the clearing, pop() takes whatever is on top, which may be html or a template, so
        // the scope test has to come first.
        if (!in_table_scope(t.name)) return;
        clear_to_context({"html", "tbody", "tfoot", "thead", "template"});
        pop();
        mode_ = Mode::InTable;
    } else if (is_start(t, {"caption", "col", "colgroup", "tbody", "tfoot", "thead"}) ||
               is_end(t, {"table"})) {
        // Any of the three sections will do, since the tag closes whichever is open. The tag then
        // goes on to in_table(), which opens the new part or closes the table.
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
        // The marker keeps formatting from outside the cell from being reopened inside it.
        // close_cell() removes it with all entries added since.
        add_marker();
    } else if (is_end(t, {"tr"})) {
        if (!in_table_scope("tr")) return;
        clear_to_context({"html", "tr", "template"});
        pop();
        mode_ = Mode::InTableBody;
    } else if (is_start(t, {"caption", "col", "colgroup", "tbody", "tfoot", "thead", "tr"}) ||
               is_end(t, {"table"})) {
        // Each mode closes its own level and passes the tag on: an end tag for the table takes the
        // row here, the section in in_table_body() and the table in in_table(), three rounds in
        // all.
        if (!in_table_scope("tr")) return;
        clear_to_context({"html", "tr", "template"});
        pop();
        mode_ = Mode::InTableBody;
        reprocess_ = true;
    } else if (is_end(t, {"tbody", "tfoot", "thead"})) {
        // Both must be open: an end tag for a section that isn't there must not close the row.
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
        // Closing the cell sets InRow, so a td met inside a td becomes its sibling: with the row
        // at level 3, both cells are at 4.
        close_current_cell();
        reprocess_ = true;
    } else if (is_end(t, {"body", "caption", "col", "colgroup", "html"})) {
        return;
    } else if (is_end(t, {"table", "tbody", "tfoot", "thead", "tr"})) {
        // The test is for the element named by the tag, not for the cell, so a stray end tag
        // leaves the cell open.
        if (!in_table_scope(t.name)) return;
        close_current_cell();
        reprocess_ = true;
    } else {
        in_body(t);
    }
}

void TreeModel::in_select(const Token& t) {
    // Text makes no element and, unlike in a table, reopens no formatting.
    if (t.kind == Token::Space || t.kind == Token::Null || t.kind == Token::Text) return;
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
        // Counted by hand, as nothing is pushed or popped. With select at level 3, optgroup 4 and
        // option 5, the hr is noted at 6, where closing both first would give 4.
        ++shape_.elements;
        shape_.attributes += token_attributes_;
    } else if (is_end(t, {"optgroup"})) {
        // An option is closed along with its group only when it lies directly in it; both pops
        // then happen. An option directly in the select stays open.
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
        // A nested select start tag acts as an end tag: it closes the open one and is not taken
        // again, so no second select is made.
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
        // An end tag closes the select only if the element it names is open around it, while a
        // start tag above always does.
        if (!in_table_scope(t.name)) return;
        close_select();
        reprocess_ = true;
    } else {
        in_select(t);
    }
}

void TreeModel::in_template(const Token& t) {
    if (t.kind == Token::Space || t.kind == Token::Null || t.kind == Token::Text) {
        in_body(t);
        return;
    }
    if (t.kind == Token::EndTag) {
        if (t.name == "template") in_head(t);
        return;
    }
    if (tag_kinds(t.name) & HEAD_CONTENT) {
        in_head(t);
        return;
    }
    // The first tag that isn't head content decides how the template is read. A td gives InRow, so
    // with the template at level 2 the cell lands at 3, with no tbody or tr made for it.
    Mode mode = Mode::InBody;
    if (one_of(t.name, {"caption", "colgroup", "tbody", "tfoot", "thead"})) mode = Mode::InTable;
    if (t.name == "col") mode = Mode::InColumnGroup;
    if (t.name == "tr") mode = Mode::InTableBody;
    if (t.name == "td" || t.name == "th") mode = Mode::InRow;
    // The top entry is replaced, not added to, so the list doesn't grow with each change of mode
    // inside one template.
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
        // The stack is left as it is, so late content nests below whatever is still open. The mode
        // must change before the token is taken again, or it would return here.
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
        // The html element must stay on the stack, as later tokens still need a current node.
        if (current_is("html")) return;
        pop();
        // Only the end of the outermost frameset leaves this mode. An inner one uncovers its
        // parent, where more frames may follow.
        if (!current_is("frameset")) mode_ = Mode::AfterFrameset;
    } else if (is_start(t, {"frame"})) {
        insert_leaf("frame");
    } else if (is_start(t, {"noframes"})) {
        in_head(t);
    }
}

// Tokens not named here are dropped. Unlike after_body(), there is no way back to InBody.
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

}  // namespace pagewell::exchange::page_model
