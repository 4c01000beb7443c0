#include "exchange/html_nesting.h"
#include "exchange/html_parser_input.h"

#include "parsed_depth.h"
#include "support/seeded_random.h"

#include "repeated_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

using pw_test::numbered;
using pw_test::repeat;

using Random = pw_test::SeededRandom;

// Every element kind whose tree building differs (formatting, special, scoping, implied end
// tags, tables, selects, forms, templates, raw text, void, and the renamed ones).
const char* const NAMES[] = {
    "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
    "u", "div", "p", "span", "ul", "ol", "li", "dl", "dt", "dd", "h1", "h2", "h3", "blockquote",
    "section", "address", "center", "pre", "listing", "form", "button", "table", "caption",
    "colgroup", "col", "tbody", "thead", "tfoot", "tr", "td", "th", "select", "option",
    "optgroup", "input", "keygen", "textarea", "title", "style", "script", "xmp", "iframe",
    "noembed", "noframes", "noscript", "template", "frameset", "frame", "br", "img", "image",
    "hr", "wbr", "html", "head", "body", "applet", "marquee", "object", "label", "x-y", "menu",
    "dir", "details", "summary", "figure", "main", "nav", "ruby", "rb", "rt", "rp", "rtc",
    "isindex", "area", "embed", "param", "source", "track", "meta", "link", "base", "li", "p",
    "div", "b", "a", "table", "td", "tr", "svg", "math", "dialog", "search", "picture",
};
const std::string ATTRIBUTES[] = {
    " id=1", " id=2", " class=\"c\"", " href", " =\"x", " ='x", " a=b", "/", " x='y z'",
    " checked", " type=hidden", " <x", " \"q", " a=\"b>c\"", " b= c", "/ c", std::string(" a\0=1", 6),
    std::string(" \0", 2), " \x01=1",
};
// Besides markup: the characters the tokenizer takes apart from other text. NUL is a token of its
// own in markup text, carriage returns become line feeds, and control characters, noncharacters
// and bytes that are not UTF-8 become U+FFFD before anything else.
const std::string OTHERS[] = {
    "x", " ", "\n", "&amp;", "a b", "<!--c-->", "<!-->", "<!x>", "<?x>", "</ x>", "</>", "< ",
    "<!DOCTYPE html>", "<![CDATA[x]]>", "&#x80;", "<!--", "-->", "\"", "'", ">", "<a", "</",
    "<!doctype html public \"-//W3C//DTD HTML 4.01//EN\">",
    std::string(1, '\0'), std::string("\0 ", 2), std::string("\0\0", 2), std::string("<\0", 2), "\r", "\r\n",
    "\x01", "\x0B", "\x1F", "\x7F", "\xC2\x85", "\xC2\x9F", "\xEF\xBF\xBE", "\xEF\xB7\x90", "\xEF\xBF\xBD",
    "\xFF", "\xC3", "&#0;", "&#x0B;",
};

std::string random_token(Random& random) {
    std::size_t kind = random.below(100);
    if (kind < 45) {
        std::string tag = std::string("<") + random.pick(NAMES);
        for (std::size_t n = random.below(4); n > 0; --n) tag += random.pick(ATTRIBUTES);
        if (random.below(10) == 0) tag += "/";
        return tag + ">";
    }
    if (kind < 75) return std::string("</") + random.pick(NAMES) + ">";
    return random.pick(OTHERS);
}

std::string random_page(Random& random) {
    std::string page;
    if (random.below(2) == 0) {
        for (std::size_t n = 1 + random.below(200); n > 0; --n) page += random_token(random);
        return page;
    }
    // A short pattern repeated: the shape of the pages that grow deep trees.
    for (std::size_t n = random.below(10); n > 0; --n) page += random_token(random);
    std::string pattern;
    for (std::size_t n = 1 + random.below(6); n > 0; --n) pattern += random_token(random);
    for (std::size_t n = 10 + random.below(400); n > 0; --n) page += pattern;
    return page;
}

// Depth, elements and attributes, on one tag and over the page, against the tree the parser builds.
TEST(HtmlNesting, TheScanNeverCountsLessThanTheParserBuilds) {
    Random random(20240611);
    int failures = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        // As the parser is given it.
        const std::string page = parser_input(random_page(random));
        const std::string shortfall = pw_test::scan_shortfall(page);
        if (!shortfall.empty()) {
            ++failures;
            ADD_FAILURE() << "page " << i << ": " << shortfall << "\n" << page.substr(0, 400);
        }
    }
}

// Pages each of which the scan once counted below the parser's tree.
TEST(HtmlNesting, NulAndMergedAttributesAreCountedAsTheParserTakesThem) {
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string page;
    } pages[] = {
        // The parser drops a NUL in the body without closing the chance of a frameset.
        {"NUL before framesets", nul + repeat("<frameset>", 300)},
        {"NUL and blanks before framesets", nul + " " + nul + repeat("<frameset>", 300)},
        {"NUL in the head", "<head>" + nul + "<title>t</title>" + repeat("<frameset>", 300)},
        {"NUL after a table", "<table>" + nul + "</table><b>" + repeat("<frameset>", 300)},
        {"NUL after the body", "<body></body>" + nul + repeat("<frameset>", 300)},
        {"repeated html tags", "<p>x" + numbered("<html a", "=1>", 300)},
        {"repeated body tags", "<p>x" + numbered("<body b", "=1>", 300)},
        {"html tags in the head", numbered("<html c", "=1>", 300) + "<p>x"},
        // The Windows build's parser keeps an hr in a select, attributes and all.
        {"hr in a select", "<select><hr c d=1>"},
        // Formatting elements whose attributes stand in another order, or twice.
        {"attributes in another order", "<table><b\f~\fet><b\fet\f~>k<b\fet\f~><b\f~\fet\f~\f~><table><k>"},
    };
    for (const auto& [what, page] : pages) {
        SCOPED_TRACE(what);
        EXPECT_EQ(pw_test::scan_shortfall(parser_input(page)), "");
    }
}

}  // namespace
}  // namespace pagewell::exchange
