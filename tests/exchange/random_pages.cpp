/*
 * Builds web pages from a seeded random source and digests texts for comparison. random_page
 * either nests a few kinds very deep or lets content and element call each other to grow a tree,
 * with attributes and text filling in the details. All of them draw from the one Random passed
 * along, so a seed fixes the page through the order of the draws. Adding, removing or reordering a
 * draw or a table entry can therefore change the page that a seed gives.
 */
#include "random_pages.h"

#include "support/seeded_random.h"

#include <string_view>
#include <vector>

namespace pw_test {
namespace {

using Random = SeededRandom;

// `a`, `li`, `p` and `div` are listed twice, which gives them more chances to be picked.
constexpr std::string_view ELEMENTS[] = {
    "input", "br", "pre", "code", "kbd", "samp", "em", "i", "strong", "b", "s", "del", "strike", "a",
    "img", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "blockquote", "ul", "ol", "menu", "dir", "li",
    "dl", "dt", "dd", "table", "tr", "td", "th", "caption", "thead", "tbody", "tfoot", "address",
    "article", "aside", "center", "details", "dialog", "div", "fieldset", "figcaption", "figure",
    "footer", "form", "header", "hgroup", "legend", "main", "nav", "p", "search", "section",
    "summary", "span", "font", "object", "sup", "u", "select", "option", "svg", "script", "a", "li",
    "p", "div",
};

// Entries are pasted in unescaped, so `&lt;b&gt;` reaches the parser as references and comes out
// as the text `<b>`, not as a tag.
constexpr std::string_view TEXTS[] = {
    "a", "bc", "word", "x*y", "_u_", "|", "a|b", "`", "``", "x`y", "\\", "\\*", "[", "]", "#", "-",
    "1.", "http://x.y/", "&amp;", "&lt;b&gt;", "&nbsp;", "\xC3\xA9", " ", "  ", "\n", "\t", " \n ",
    "\r", "\f", "> q", "- [x]", "~~", "**", "\xE2\x80\x83",
};

// The attributes the writer reads, with values that take each of its ways.
std::string attributes(Random& random, std::string_view name) {
    // Each attribute brings its own leading blank, so the result can follow the tag name directly,
    // and it is empty when nothing was drawn.
    std::string out;
    auto add = [&out](std::string_view key, std::string_view value) {
        out += ' ';
        out += key;
        out += "=\"";
        out += value;
        out += '"';
    };
    if (name == "a") {
        constexpr std::string_view hrefs[] = {"http://x.y/", "a b.html", "http://x.y/a_b", "",
                                                           "word", "x:y", "<q>"};
        if (random.chance(85)) add("href", random.pick(hrefs));
        if (random.chance(25)) add("title", random.chance(50) ? "T \"q\"" : "");
    } else if (name == "img") {
        if (random.chance(85)) add("src", random.chance(70) ? "p.png" : "a (b).png");
        if (random.chance(60)) add("alt", random.chance(50) ? "A  pic\n" : "x*y");
        if (random.chance(20)) add("title", "t");
    } else if (name == "pre" || name == "code") {
        if (random.chance(30)) add("class", random.chance(60) ? "x language-py" : "language-a`b");
    } else if (name == "ol") {
        // Covers a plain number, one with blanks around it, a word, a negative one and one too
        // large for 64 bits.
        constexpr std::string_view starts[] = {"3", " 7 ", "x", "-2", "99999999999999999999"};
        if (random.chance(40)) add("start", random.pick(starts));
    } else if (name == "td" || name == "th") {
        constexpr std::string_view spans[] = {"2", "0", "x", "3", " 2"};
        if (random.chance(25)) add("colspan", random.pick(spans));
        constexpr std::string_view aligns[] = {"left", "RIGHT", "center", "justify"};
        if (random.chance(25)) add("align", random.pick(aligns));
        if (random.chance(15)) add("style", "Text-Align : Center");
    } else if (name == "input") {
        constexpr std::string_view types[] = {"checkbox", "text", "Checkbox", "checkbox"};
        if (random.chance(80)) add("type", random.pick(types));
        // Drawn apart from the type, so a text input can be checked as well.
        if (random.chance(50)) out += " checked";
    } else if (name == "div" && random.chance(5)) {
        add("style", "white-space: pre-wrap");
    }
    return out;
}

std::string text(Random& random) {
    std::string out;
    // The leading 1 means that a text has at least one piece.
    const std::size_t pieces = 1 + random.below(random.chance(10) ? 40 : 5);
    for (std::size_t i = 0; i < pieces; ++i) out += random.pick(TEXTS);
    // Now and then a long text: the writer treats texts of more than 64 bytes differently.
    if (random.chance(8)) {
        // Six `ab` and a blank make 13 bytes for every 7 rounds, so 35 rounds give 65 bytes and
        // pass the threshold, while 20 rounds give 38 and stay under it.
        for (std::size_t i = 0, n = 20 + random.below(60); i < n; ++i) out += (i % 7 == 6) ? " " : "ab";
    }
    return out;
}

// Declared ahead because content and element call each other.
void element(Random& random, std::string& page, int depth);

void content(Random& random, std::string& page, int depth) {
    // Past depth 6 there is at most one piece, and four in ten pieces are text, so the recursion
    // dies out instead of branching on.
    const std::size_t count = random.below(depth > 6 ? 2 : 5);
    for (std::size_t i = 0; i < count; ++i) {
        if (random.chance(40)) {
            page += text(random);
        } else {
            element(random, page, depth + 1);
        }
    }
}

void element(Random& random, std::string& page, int depth) {
    const std::string_view name = random.pick(ELEMENTS);
    page += '<';
    page += name;
    page += attributes(random, name);
    page += '>';
    if (name == "script") {
        page += text(random);  // its content is text to the parser, whatever it holds
    } else {
        content(random, page, depth);
    }
    // About one element in eight stays open, and the parser has to decide where it ends.
    if (random.chance(88)) {
        page += "</";
        page += name;
        page += '>';
    }
    // A stray end tag may match nothing, or close an element further out and so misnest the page.
    if (random.chance(4)) {
        page += "</";
        page += random.pick(ELEMENTS);
        page += '>';
    }
}

// A few kinds nested in turn, many levels deep, around a text.
std::string deep_page(Random& random) {
    // One to three kinds are cycled: with `div` and `b` the page opens `<div><b><div><b>` and so
    // on.
    std::vector<std::string_view> kinds(1 + random.below(3));
    for (auto& kind : kinds) kind = random.pick(ELEMENTS);
    std::string page = "<body>";
    const std::size_t levels = 20 + random.below(150);
    for (std::size_t i = 0; i < levels; ++i) {
        const std::string_view name = kinds[i % kinds.size()];
        page += '<';
        page += name;
        page += attributes(random, name);
        page += '>';
        if (random.chance(20)) page += text(random);
    }
    // The levels get no end tags here, so this text lies inside whatever the parser still holds
    // open.
    page += text(random);
    if (random.chance(50)) content(random, page, 3);
    return page;
}

}  // namespace

std::string random_page(std::uint64_t seed) {
    Random random(seed);
    if (random.chance(15)) return deep_page(random);
    std::string page;
    if (random.chance(30)) page += "<title>" + text(random) + "</title>";
    if (random.chance(50)) page += "<body>";
    // This may add nothing, so the loop after it can append further elements at the top level.
    content(random, page, 0);
    while (random.chance(60)) element(random, page, 1);
    return page;
}

std::uint64_t text_digest(const std::string& text) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    // As a signed char, a byte such as 0xC3 would be negative and flip the upper bits too, giving
    // another digest on platforms where char is signed. The multiplication wraps modulo 2^64,
    // which is well defined for unsigned numbers.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace pw_test
