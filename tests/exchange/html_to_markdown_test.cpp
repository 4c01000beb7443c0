/*
 * Feeds small HTML pages to html_to_markdown and compares the whole Markdown string, so one blank
 * or backslash too many fails a case. The first tests use pages with the head and tail below and
 * expect either plain text or list lines. The middle ones go through elements alone, then nested
 * in each other, where the order of escaping and trimming shows. The last ones test the nesting
 * limit from both sides: pages at the limit, long pages that only look deep, and pages that must
 * be refused with PageTooComplexError. The tests share nothing but constants, so they can run in
 * any order.
 */
#include "exchange/html_to_markdown.h"
#include "exchange/html_tree.h"

#include "repeated_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pagewell::exchange {
namespace {

using pw_test::numbered;
using pw_test::repeat;

// The title and the h1 hold the same text on purpose: the converter drops a first heading that
// repeats the title, so the results expected of these pages hold the body alone. A change to one
// of the two texts would put "# Shopping & more" in front of them.
const std::string PAGE_HEAD =
    "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Shopping &amp; more</title>"
    "<style>body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 45em; margin: "
    "2em auto; padding: 0 1em } ul { list-style: none; padding: 0 }</style></head><body "
    "dir=\"auto\"><h1>Shopping &amp; more</h1>";
const std::string PAGE_TAIL = "</body></html>\n";

std::string exported_page(const std::string& body) { return PAGE_HEAD + body + PAGE_TAIL; }

TEST(HtmlToMarkdown, TypedTextPageGivesBackTheTextExactly) {
    // A page whose body is one pre-wrap block comes back as plain text, not as Markdown: each br
    // is a single line feed, so two give an empty line, and the blanks around "<c>" stay.
    EXPECT_EQ(html_to_markdown(exported_page(
                  "<div style=\"white-space: pre-wrap\">a &amp; b<br><br>  &lt;c&gt;  </div>")),
              "a & b\n\n  <c>  ");
    // Stars, underscores and brackets get no backslash here, unlike in a paragraph, and the tab
    // between the two br elements is kept.
    EXPECT_EQ(html_to_markdown(exported_page(
                  "<div style=\"white-space: pre-wrap\">&quot;q&quot; &#x27;a&#x27; *x_y* "
                  "[ ] #<br>\t<br></div>")),
              "\"q\" 'a' *x_y* [ ] #\n\t\n");
    EXPECT_EQ(html_to_markdown(exported_page("<div style=\"white-space: pre-wrap\"></div>")), "");
}

TEST(HtmlToMarkdown, TypedTextNeedsOnePreWrapBlock) {
    // Text directly in the body is not a block, and is not returned.
    EXPECT_EQ(html_to_markdown(
                  "<body>intro<div style=\"white-space: pre-wrap\">x</div>outro</body>"),
              "x");
    // A second block ends the plain-text treatment, and the blocks are then joined by an empty
    // line as on other pages.
    EXPECT_EQ(html_to_markdown("<body><div style=\"white-space: pre-wrap\">x</div><p>y</p></body>"),
              "x\n\ny");
    // The style value is matched with its case: "Pre-Wrap" does not count, so the br becomes a
    // Markdown hard break, two blanks before the line feed.
    EXPECT_EQ(html_to_markdown("<body><div style=\"white-space: Pre-Wrap\">a<br>b</div></body>"),
              "a  \nb");
}

TEST(HtmlToMarkdown, ChecklistPageGivesItemLines) {
    // Two blanks follow each mark: one belongs to the mark "[x] ", the other is the first
    // character of the item's text. The text is escaped as Markdown, hence the backslashes around
    // "butter".
    EXPECT_EQ(html_to_markdown(exported_page(
                  "<ul><li><input type=\"checkbox\" disabled checked> milk</li>"
                  "<li><input type=\"checkbox\" disabled> bread &amp; *butter*</li></ul>")),
              "- [x]  milk\n- [ ]  bread & \\*butter\\*");
    EXPECT_EQ(html_to_markdown(exported_page("<ul></ul>")), "");
}

TEST(HtmlToMarkdown, CheckboxInputsBecomeMarksWhereTheyStand) {
    struct Case {
        const char* html;
        const char* markdown;
    };
    // Having the checked attribute is what counts, so checked='false' still gives "[x]". The type
    // must be exactly "checkbox" in lower case; other inputs, and those without a type, leave
    // nothing, not even a blank between "x" and "a".
    const Case cases[] = {
        {"<p><input type='checkbox' checked>a</p>", "[x] a"},
        {"<p><input type='checkbox' checked='false'>a</p>", "[x] a"},
        {"<p><input type='checkbox'>a</p>", "[ ] a"},
        {"<p>x<input type='text' value='x'>a</p>", "xa"},
        {"<p>x<input type='Checkbox' checked>a</p>", "xa"},
        {"<p>x<input checked>a</p>", "xa"},
    };
    // EXPECT lets the remaining rows run after a failure, and the page printed with it tells which
    // row failed.
    for (const Case& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, FirstHeadingIsDroppedOnlyWhenItRepeatsTheTitle) {
    struct Case {
        const char* html;
        const char* markdown;
    };
    // The heading must be the first thing directly in the body: inside a div or after a paragraph
    // it stays. Blanks around the title do not matter, but the pieces of a heading are joined
    // without any, so "My note" does not equal "Mynote" and that heading is written out.
    const Case cases[] = {
        {"<title> A </title><body><h1>A</h1><p>x</p></body>", "x"},
        // Pieces are stripped one by one: " My " and "note" give "Mynote".
        {"<title>Mynote</title><body><h1> My <b>note</b> </h1><p>x</p></body>", "x"},
        {"<title>My note</title><body><h1> My <b>note</b> </h1></body>", "# My **note**"},
        {"<title>A</title><body><h1>B</h1></body>", "# B"},
        {"<title>A</title><body><div><h1>A</h1></div></body>", "# A"},
        {"<title>A</title><body><p>x</p><h1>A</h1></body>", "x\n\n# A"},
        {"<body><h1>A</h1></body>", "# A"},
        {"<title></title><body><h1></h1><p>x</p></body>", "x"},
        {"<body><h3>Sub</h3><h6>six</h6></body>", "### Sub\n\n###### six"},
    };
    for (const Case& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, PageWithoutBodyKeepsTheTitleText) {
    // An HTML parser supplies a missing head by itself, so the two pages differ only in whether
    // the head tag is written. Without it the title's text becomes a block of its own.
    EXPECT_EQ(html_to_markdown("<title>T</title><p>x</p>"), "T\n\nx");
    EXPECT_EQ(html_to_markdown("<head><title>T</title></head><p>x</p>"), "x");
}

TEST(HtmlToMarkdown, HeadScriptsStylesAndTemplatesContributeNothing) {
    // The script vanishes without leaving a blank, so "a" and "b" join to "ab", and the style
    // between the blocks adds no further empty line.
    EXPECT_EQ(html_to_markdown("<html><head><title>T</title><meta name=x content=y>"
                               "<script>var a = 1;</script></head><body><p>a<script>alert(1)"
                               "</script>b</p><style>p { color: red }</style><template><p>hidden"
                               "</p></template><div><p>c<template>t</template></p></div></body>"
                               "</html>"),
              "ab\n\nc");
}

TEST(HtmlToMarkdown, ElementsBecomeMarkdown) {
    struct Case {
        const char* html;
        const char* markdown;
    };
    // Blanks inside a marker move outside it: the space before <b> and the one at the start of " b
    // " give two before "**b**". Nested list lines are indented by the width of the parent's
    // marker, two for "- " and three for "2. ". A fence or code span takes more backticks than the
    // longest run inside, so a pre holding three gets four. A table's first row becomes the
    // header, colspan=2 leaves an empty second cell, and short rows are filled up to the header's
    // three columns.
    const Case cases[] = {
        {"<p>one\n  two</p>\n\n<p> three </p>", "one two\n\nthree"},
        {"<p>a<br>b</p>", "a  \nb"},
        {"<p>*stars* and _under_ [x] # 1. - stay</p>", "\\*stars\\* and \\_under\\_ [x] # 1. - stay"},
        {"<p><em>e</em> <i>i</i> <strong>s</strong> <b> b </b> <s>gone</s></p>",
         "*e* *i* **s**  **b**  ~~gone~~"},
        {"<p><code>a*b_c</code> <kbd>Ctrl</kbd> <code>x`y</code></p>", "`a*b_c` `Ctrl` ``x`y``"},
        {"<p><a href=\"http://x.y/a_b\">the *link*</a></p>", "[the \\*link\\*](http://x.y/a_b)"},
        {"<p><a href=\"http://x.y/\" title='T \"q\"'>t</a> <a href=\"a b.html\">s</a></p>",
         "[t](http://x.y/ \"T \\\"q\\\"\") [s](<a b.html>)"},
        {"<p><a href=\"http://x.y/\">http://x.y/</a> <a>plain</a></p>", "<http://x.y/> plain"},
        {"<p><img src=\"p.png\" alt=\"A pic\" title=\"t\"></p>", "![A pic](p.png \"t\")"},
        {"<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li><li>d</li></ul>",
         "- a\n  - b\n    - c\n- d"},
        {"<ol><li>a</li><li>b<ol start=\"9\"><li>c</li><li>d</li></ol></li></ol>",
         "1. a\n2. b\n   9. c\n   10. d"},
        {"<ul><li><p>one</p><p>two</p></li><li></li></ul>", "- one\n\n  two\n-"},
        {"<blockquote><p>q1</p><blockquote>q2</blockquote></blockquote>",
         "> q1\n>\n> > q2"},
        {"<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
        {"<pre><code class=\"language-py\">def f():\n    return *x_y*\n</code></pre>",
         "```py\ndef f():\n    return *x_y*\n```"},
        {"<pre>a\n\n\n```\n</pre>", "````\na\n\n\n```\n````"},
        {"<ul><li>x<pre>a\n\nb</pre></li></ul>", "- x\n\n  ```\n  a\n\n  b\n  ```"},
        {"<h2>Sub <em>x</em><br>more</h2>", "## Sub *x* more"},
        {"<table><tr><th align=left>A</th><th style=\"text-align: right\">B</th><th>C|D</th>"
         "</tr><tr><td>1</td><td colspan=2>2</td></tr><tr><td>3</td></tr></table>",
         "| A | B | C\\|D |\n| :--- | ---: | --- |\n| 1 | 2 |  |\n| 3 |  |  |"},
        {"<table><caption>Cap</caption><tr><td>a</td><td style='text-align:center'>b</td></tr>"
         "</table>",
         "Cap\n\n| a | b |\n| --- | :---: |"},
        {"<dl><dt>Term</dt><dd>Meaning</dd></dl>", "Term\n:   Meaning"},
        {"intro<div>inside</div>outro", "intro\n\ninside\n\noutro"},
        {"a<dialog>b</dialog>c<search>d</search><picture>e</picture>", "a\n\nb\n\nc\n\nd\n\ne"},
        {"<p>&nbsp;x&amp;y&lt;&nbsp;</p>", "x&y<"},
        {"<p><span>a</span><font color=red>b</font><!-- note --><sup>2</sup></p>", "ab2"},
    };
    for (const Case& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

// Emphasis and table cells nested in one another: the blanks at the ends stay outside each marker,
// and every cell around a "|" gives it one more backslash, with white space collapsed at each.
TEST(HtmlToMarkdown, NestedEmphasisAndTablesKeepTheirBlanksAndEscapes) {
    // In the first case the inner element gives "*x*" with its blanks outside; the one after it
    // and the one before "y" both remain, hence two, while those at the paragraph's ends are
    // dropped. In the tables "a|b" stands in two cells and gets two backslashes, "x|y" stands in
    // three and gets three, and the line feeds of inner tables, quotes and lists shrink to single
    // blanks.
    const struct {
        const char* html;
        const char* markdown;
    } cases[] = {
        {"<p><b> <i> x </i> y </b></p>", "***x*  y**"},
        {"<p><b><i><s> deep </s></i></b>!</p>", "***~~deep~~*** !"},
        {"<p><b>a<i>b<b>c</b>d</i>e</b> <em>  </em>.</p>", "**a*b**c**d*e**  ."},
        {"<table><tr><td><table><tr><td>a|b</td><td> </td></tr></table></td><td>c\n d</td></tr></table>",
         "| \\| a\\\\|b \\| \\| \\| --- \\| --- \\| | c d |\n| --- | --- |"},
        {"<table><tr><td><table><tr><td><table><tr><td> x|y </td></tr></table></td></tr></table></td></tr></table>",
         "| \\| \\\\| x\\\\\\|y \\\\| \\\\| --- \\\\| \\| \\| --- \\| |\n| --- |"},
        {"<table><tr><td><blockquote>q1<p>q2</p></blockquote></td><td><ul><li>x</li><li>y|z</li></ul></td></tr></table>",
         "| > q1 > > q2 | - x - y\\|z |\n| --- | --- |"},
        {"<table><tr><td><b> <table><tr><td><i> t </i></td></tr></table></b></td></tr></table>",
         "| \\| *t* \\| \\| --- \\| |\n| --- |"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

// Headings and terms make one line of all they hold, blocks and nested headings included; code
// and links go around what they hold, nested or not.
TEST(HtmlToMarkdown, NestedHeadingsTermsCodeAndLinksAreWrittenAsAround) {
    const struct {
        const char* html;
        const char* markdown;
    } cases[] = {
        {"<h1><div><h1><div>a <em>b</em></div></h1> c</div></h1>", "# # a *b* c"},
        {"<h2>x<blockquote>q<h3>y|z</h3></blockquote>w</h2>", "## x > q > > ### y|z w"},
        {"<h4><ul><li>one</li><li>two<table><tr><td>c</td></tr></table></li></ul></h4>",
         "#### - one - two | c | | --- |"},
        {"<h1> </h1><dt> <b> </b> </dt><p>x</p>", "x"},
        {"<dl><dt>t<dl><dt> a<br>b </dt><dd>d</dd></dl></dt></dl>", "t a b : d"},
        {"<dl><dd>m<dt>t</dt></dd></dl>", ":   m\nt"},
        {"<table><tr><td><h1>a|b</h1><dl><dt>c|d</dt></dl></td></tr></table>", "| # a\\|b c\\|d |\n| --- |"},
        {"<h1><code>a`b</code><pre>x\n\ny\n</pre></h1>", "# ``a`b`` ``` x y ```"},
        {"<p><code><b>a</b>`</code> <kbd> `x` </kbd></p>", "`` a` `` `` `x` ``"},
        {"<pre><code>a\n```\n</code></pre>", "````\na\n```\n````"},
        {"<a href=\"http://x.y/\"><object><a href=\"http://x.y/\"> in </a></object></a>",
         "[[in](http://x.y/)](http://x.y/)"},
        {"<p><a href=\"http://x.y/a_b\">http://x.y/a_b</a> <a href=\"http://x.y/\"><object><a "
         "href=\"http://x.y/\">http://x.y/</a></object></a></p>",
         "<http://x.y/a_b> [<http://x.y/>](http://x.y/)"},
        {"<p><a href=\"http://x.y/\"> <b> x </b> </a>.</p>", "[**x**](http://x.y/)  ."},
    };
    for (const auto& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, SvgAndMathKeepOnlyTheirText) {
    // Mixtures like these stop the HTML parser's process when it parses them as SVG or MathML.
    EXPECT_EQ(html_to_markdown("<table><svg><td><foreignObject><select></table>"), "");
    EXPECT_EQ(html_to_markdown("<table><math><select><mi><select><td>"), "");
    // The drawn text stays inline where the element stood, and the tag in capitals is handled like
    // the one in lower case.
    EXPECT_EQ(html_to_markdown("<p>x <svg><text>drawn</text></svg> <MATH><mi>y</mi></MATH></p>"),
              "x drawn y");
}

TEST(HtmlToMarkdown, PagesNestedThousandLevelsDeepConvertFully) {
    // Exactly at the limit: 1000 divs convert, and the test of refused pages has 1001. The html
    // and body elements that the parser adds are not part of the count.
    EXPECT_EQ(html_to_markdown(repeat("<div>", 1000) + "deep" + repeat("</div>", 1000)), "deep");
    // Each turn opens two elements, ul and li, so 500 turns make 1000 levels.
    std::string list = repeat("<ul><li>x", 500) + repeat("</li></ul>", 500);
    std::string markdown = html_to_markdown(list);
    // The last line is the innermost item: 499 lists around it, each indenting by two blanks, give
    // 998.
    EXPECT_EQ(markdown.substr(markdown.rfind('\n') + 1), std::string(998, ' ') + "- x");
    // The end tags are left out; elements still open when the page ends count and convert like
    // closed ones.
    std::string quote = html_to_markdown(repeat("<blockquote>", 1000) + "q");
    EXPECT_EQ(quote, repeat("> ", 1000) + "q");
}

TEST(HtmlToMarkdown, SloppyLongPagesAreNotTakenForDeepOnes) {
    // Each page repeats its tags 1500 times, so counting start tags without their implied ends
    // would go past 1000. The parser closes an open p, li, tr, td, dt, dd or option when the next
    // one starts, ignores a form inside a form, and reopens at most three identical font or b
    // elements, so the trees stay shallow.
    EXPECT_NO_THROW(html_to_markdown(repeat("<p><font face=\"Arial\">text", 1500)));
    EXPECT_NO_THROW(html_to_markdown("<ul>" + repeat("<li>item", 1500)));
    EXPECT_NO_THROW(html_to_markdown("<table>" + repeat("<tr><td>a<td><b>b", 1500)));
    EXPECT_NO_THROW(html_to_markdown("<dl>" + repeat("<dt>a<dd>b", 1500)));
    EXPECT_NO_THROW(html_to_markdown("<select>" + repeat("<option>o", 1500)));
    EXPECT_NO_THROW(html_to_markdown(repeat("<form><p>field <input name=x>", 1500)));
}

TEST(HtmlToMarkdown, DeeperPagesFailWithAClearError) {
    // Few written tags can make many levels: "<table><td>" gains a tbody and a tr from the parser,
    // so 600 turns are 2400 levels. Formatting elements with differing attributes are all reopened
    // in the next paragraph, whereas identical ones stop at three.
    const std::string pages[] = {
        repeat("<span>", 100000),
        repeat("<div>", 1001) + "x",
        // Deep trees the parser builds out of misnested or reopened formatting elements.
        repeat("<b><div></b>", 1500),
        numbered("<p><b id=", ">", 1500),
        repeat("<nobr><u>", 1500),
        repeat("<code><h2></br><p><code>", 600),
        repeat("<option></font><a><h1><img></a>", 600),
        repeat("<table><td>", 600),
        repeat("<form><div></form>", 1100),
        "<template><dt>" + repeat("<tr><h1><form></tr>", 600),
        repeat("<th><template><caption><br>", 400),
        repeat("<frameset>", 1500),
    };
    for (const std::string& page : pages) {
        try {
            // With the import's caps on elements, which grow with a page's size, some of these
            // small pages pass that cap before their depth is known: the depth alone is tried here.
            html_to_markdown(page, PageLimits());
            // This records the failure without leaving the loop, so the other pages are still
            // tried. Only the start of the page is printed, as some run to hundreds of thousands
            // of characters.
            ADD_FAILURE() << "accepted " << page.substr(0, 60);
        } catch (const PageTooComplexError& error) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            // An exception of another type is not caught here and fails the test.
            EXPECT_STREQ(error.what(), "The web page is nested too deeply (more than 1000 levels).");
        }
    }
}

}  // namespace
}  // namespace pagewell::exchange
