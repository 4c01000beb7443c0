/*
 * Pins down the HTML that markdown_to_html writes, by whole golden pages and by short inputs,
 * together with the functions that encode, check and decode link addresses. Two tests hold the
 * renderer to its limits: nesting that is too deep loses its inner content, and a row with too
 * many cells turns tables off for the whole note, while the text around them still renders.
 */
#include "exchange/markdown_html.h"
#include "exchange/markdown_links.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pagewell::exchange {
namespace {

// Each NAME.md of the golden folder renders to exactly NAME.html (written by golden/generate.py).
TEST(MarkdownHtml, RendersTheGoldenPages) {
    const std::filesystem::path folder = PAGEWELL_EXCHANGE_GOLDEN_DIR;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".md") continue;
        std::filesystem::path expected = entry.path();
        expected.replace_extension(".html");
        EXPECT_EQ(markdown_to_html(pw_test::read_file(entry.path())), pw_test::read_file(expected))
            << entry.path().filename();
        ++compared;
    }
    // Without this the test would pass on a folder holding no .md file; it is a minimum, so pages
    // can be added.
    EXPECT_GE(compared, 9);
}

TEST(MarkdownHtml, SmallCases) {
    struct Case {
        const char* markdown;
        const char* html;
    };
    // A link or image with a refused address stays as the text it was written as, escaped, and an
    // allowed link around a refused image still works. Bare addresses are not linked, and quotes
    // and dashes stay plain.
    const Case cases[] = {
        {"", ""},
        {"a\nb", "<p>a\nb</p>\n"},
        {"~~x~~ ~y~", "<p><s>x</s> ~y~</p>\n"},
        {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"- a\n  > q", "<ul>\n<li>a\n<blockquote>\n<p>q</p>\n</blockquote>\n</li>\n</ul>\n"},
        {"- a\n  ```\n  x\n  ```", "<ul>\n<li>a<pre><code>x\n</code></pre>\n</li>\n</ul>\n"},
        {"5) x", "<ol start=\"5\">\n<li>x</li>\n</ol>\n"},
        {"| a |\n|---|", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
        {"<div>\nx", "<div>\nx"},
        {"```\nopen", "<pre><code>open</code></pre>\n"},
        {"[a](<javascript:x>) [b]( vbscript:y 't')",
         "<p>[a](&lt;javascript:x&gt;) [b]( vbscript:y 't')</p>\n"},
        {"[![i](javascript:x)](https://ok)",
         "<p><a href=\"https://ok\">![i](javascript:x)</a></p>\n"},
        {"http://bare.example", "<p>http://bare.example</p>\n"},
        {"\"quotes\" -- ...", "<p>&quot;quotes&quot; -- ...</p>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdown_to_html(c.markdown), c.html) << c.markdown;
}

TEST(MarkdownHtml, DeepNestingIsCutNotFollowed) {
    std::string quotes(100000, '>');
    // Each ">" opens one more quote level, so "x" sits 100000 deep. No tag expected here contains
    // that letter, so not finding it proves the content was dropped.
    std::string html = markdown_to_html(quotes + " x\n\nafter");
    EXPECT_EQ(html.find("x"), std::string::npos);
    EXPECT_NE(html.find("<p>after</p>"), std::string::npos);
}

TEST(MarkdownLinks, AddressesAreEncodedAndCheckedAsMarkdownItDoes) {
    // An existing "%20" is kept, but "%zz" is no valid code, so its "%" becomes "%25".
    EXPECT_EQ(normalize_link("http://x.y/ä b\"<>[]%20%zz"),
              "http://x.y/%C3%A4%20b%22%3C%3E%5B%5D%20%25zz");
    EXPECT_EQ(normalize_link("a;/?:@&=+$,-_.!~*'()#"), "a;/?:@&=+$,-_.!~*'()#");
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://x", true},         {"mailto:a@b", true},           {"relative/path", true},
        {"javascript:x", false},     {"JavaScript:x", false},        {"vbscript:x", false},
        {"file:///etc", false},      {"data:text/html,x", false},    {"data:image/svg+xml;x", false},
        {"data:image/png;x", true},  {"data:image/gif;x", true},     {"data:image/jpeg;x", true},
        {"data:image/webp;x", true}, {"java%73cript:x", true},
    };
    // Schemes are compared without regard to case, and data: passes just for four image types.
    // "java%73cript:x" is allowed because a scheme cannot hold "%", which makes it a relative
    // address.
    for (const Case& c : cases) EXPECT_EQ(is_allowed_link(c.url), c.allowed) << c.url;
    // "%3B" stays encoded, since a bare ";" has a meaning in an address, and its digits become
    // capitals; the cut-off "%C3" gives a replacement mark.
    EXPECT_EQ(link_text("http://x/%20%3B%3b%E2%82%AC%zz%C3"), "http://x/ %3B%3B€%zz\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pagewell::exchange

namespace pagewell::exchange {
namespace {

// For 2 cells this gives "| a | a |" above "| --- | --- |": a table with a head and no body.
std::string table_of(std::size_t cells, const std::string& cell = " a |") {
    std::string head = "|";
    std::string rule = "|";
    for (std::size_t i = 0; i < cells; ++i) {
        head += cell;
        rule += " --- |";
    }
    return head + "\n" + rule + "\n";
}

TEST(MarkdownHtml, ARowOfMoreThanAThousandCellsLeavesTheNoteWithoutTables) {
    const std::string tables = "| x |\n|---|\n";
    EXPECT_NE(markdown_to_html(table_of(1000)).find("<table>"), std::string::npos);
    // 999 pipes between the letters make 1000 cells, the most allowed; 1000 pipes, further down,
    // make 1001. The row's own cells count, although the table has one column.
    EXPECT_NE(markdown_to_html(tables + "a" + std::string(999, '|') + "b").find("<table>"),
              std::string::npos);
    // Too wide: the whole note keeps its table text as written; strikethrough still works.
    const std::string wide = markdown_to_html("~~s~~\n\n" + tables + "\n" + table_of(1001));
    EXPECT_EQ(wide.find("<table>"), std::string::npos);
    EXPECT_EQ(wide.substr(0, 34), "<p><s>s</s></p>\n<p>| x |\n|---|</p>");
    EXPECT_EQ(markdown_to_html(tables + "a" + std::string(1000, '|') + "b").find("<table>"),
              std::string::npos);
    // Escaped pipes split no cells.
    EXPECT_NE(markdown_to_html(table_of(1000, " \\| |")).find("<table>"), std::string::npos);
}

}  // namespace
}  // namespace pagewell::exchange
