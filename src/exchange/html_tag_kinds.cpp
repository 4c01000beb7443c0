/*
 * Looks up the groups of a tag name as a set of bits. The table is built on the first lookup by
 * adding one group of names after another, and each later lookup only reads it. A name may stand
 * in several lists, and its bits add up. Every name in the later lists also stands in the first,
 * so a result of 0 means just that the name is not known.
 */
#include "exchange/html_tag_kinds.h"

#include <initializer_list>
#include <unordered_map>

namespace pagewell::exchange::page_model {
namespace {

using Kinds = std::unordered_map<std::string_view, std::uint32_t>;

// The keys are views of string literals, which live as long as the program, so the table owns no
// text. A name added from a temporary string would leave a dangling key.
const Kinds& kinds_by_name() {
    static const Kinds kinds = [] {
        Kinds f;
        auto add = [&f](std::initializer_list<std::string_view> names, std::uint32_t flag) {
            // The first use of a name creates its entry with 0, and later ones add bits to it. "p"
            // ends up as KNOWN, SPECIAL, IMPLIED_END, ALL_IMPLIED and BLOCK: 1 + 2 + 128 + 256 +
            // 1024 = 1411.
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
        // None of these names is SPECIAL as well, so the two groups stay apart.
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
             "tt", "u"},
            FORMATTING);
        // All three bits are set here, so a search in any of these scopes needs to test only its
        // own bit, not SCOPE too.
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"},
            SCOPE | LIST_SCOPE | BUTTON_SCOPE);
        // Lists bound the list-item scope alone: "ol" has LIST_SCOPE but not SCOPE, so a search in
        // the default scope goes past it.
        add({"ol", "ul"}, LIST_SCOPE);
        add({"button"}, BUTTON_SCOPE);
        add({"html", "table", "template"}, TABLE_SCOPE);
        add({"dd", "dt", "li", "option", "optgroup", "p", "rp", "rb", "rt", "rtc"}, IMPLIED_END);
        // A bit of its own, not implied by IMPLIED_END or implying it: "td" has only this one of
        // the two.
        add({"caption", "colgroup", "dd", "dt", "li", "option", "optgroup", "p", "rp", "rt",
             "rtc", "tbody", "td", "tfoot", "th", "head", "tr"},
            ALL_IMPLIED);
        // Headings are not in BLOCK, so code that means both must test both bits.
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, HEADING);
        add({"address", "article", "aside", "blockquote", "center", "details", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "menu", "main",
             "nav", "ol", "p", "section", "summary", "ul"},
            BLOCK);
        // Cells and captions are left out, so content inside a "td" is not treated as misplaced in
        // the table.
        add({"table", "tbody", "tfoot", "thead", "tr"}, TABLE_PART);
        add({"base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style",
             "template", "title"},
            HEAD_CONTENT);
        return f;
    }();
    return kinds;
}

}  // namespace

// The match is exact, with no case folding: "DIV" gives 0. Using find rather than the index
// operator keeps unknown names out of the shared table, which would otherwise grow and hold views
// of the caller's text.
std::uint32_t tag_kinds(std::string_view name) {
    const Kinds& table = kinds_by_name();
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

}  // namespace pagewell::exchange::page_model
