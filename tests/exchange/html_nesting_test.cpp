#include "exchange/html_nesting.h"
#include "exchange/html_parser_input.h"

#include "parsed_depth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();

std::size_t scanned_depth(const std::string& page) {
    return measure_page(page, {UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED}).depth;
}

// splitmix64: the same pages on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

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
const char* const ATTRIBUTES[] = {
    " id=1", " id=2", " class=\"c\"", " href", " =\"x", " ='x", " a=b", "/", " x='y z'",
    " checked", " type=hidden", " <x", " \"q", " a=\"b>c\"", " b= c", "/ c",
};
const char* const OTHERS[] = {
    "x", " ", "\n", "&amp;", "a b", "<!--c-->", "<!-->", "<!x>", "<?x>", "</ x>", "</>", "< ",
    "<!DOCTYPE html>", "<![CDATA[x]]>", "&#x80;", "<!--", "-->", "\"", "'", ">", "<a", "</",
    "<!doctype html public \"-//W3C//DTD HTML 4.01//EN\">",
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

TEST(HtmlNesting, TheScanNeverCountsLessThanTheParserBuilds) {
    Random random(20240611);
    int failures = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        // As the parser is given it.
        const std::string page = parser_input(random_page(random));
        const std::size_t scanned = scanned_depth(page);
        // A page scanned deeper than the import's limit never reaches the parser.
        if (scanned > PageLimits().depth) continue;
        const std::size_t parsed = pw_test::parsed_depth(page);
        if (scanned < parsed) {
            ++failures;
            ADD_FAILURE() << "page " << i << ": scanned " << scanned << ", parsed " << parsed
                          << "\n" << page.substr(0, 400);
        }
    }
}

}  // namespace
}  // namespace pagewell::exchange
