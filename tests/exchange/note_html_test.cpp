/*
 * Compares the pages made from notes with exact expected strings, then feeds such pages to the
 * importer to see what comes back. Notes are built in memory, so no store is opened. In the calls
 * to note_html the second argument asks for the printed form and the third for rendered Markdown.
 * The later tests cover the escaping that lets unusual code points survive the trip, and how the
 * importer reads references written by other pages.
 */
#include "exchange/html_to_markdown.h"
#include "exchange/note_html.h"
#include "store/checklist.h"
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pagewell::exchange {
namespace {

// Has to match the writer's style element byte for byte, so a change of style there needs the same
// change here.
const std::string STYLE =
    "<style>body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 45em; "
    "margin: 2em auto; padding: 0 1em } ul { list-style: none; padding: 0 }</style>";

// Title and body are pasted in as given, so callers pass text that is already escaped. The title
// appears twice, in the head and as the heading.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
           STYLE + "</head><body dir=\"auto\"><h1>" + title + "</h1>" + body + "</body></html>\n";
}

store::Note text_note(std::string name, std::string content) {
    store::Note note;
    note.id = 7;
    note.name = std::move(name);
    note.content = std::move(content);
    return note;
}

store::Note checklist(std::string name, std::string content) {
    store::Note note = text_note(std::move(name), std::move(content));
    note.kind = store::CHECKLIST;
    return note;
}

TEST(NoteHtml, TypedTextPageIsExact) {
    // The name holds all five characters that get escaped, and the content has an empty line plus
    // blanks at both ends of a line.
    store::Note note = text_note("Tom & Jerry's <list> \"q\"", "a & b\n\n  <c>  \n'x'");
    const std::string title = "Tom &amp; Jerry&#x27;s &lt;list&gt; &quot;q&quot;";
    const std::string body =
        "<div style=\"white-space: pre-wrap\">a &amp; b<br><br>  &lt;c&gt;  <br>&#x27;x&#x27;</div>";
    EXPECT_EQ(note_html(note), page(title, body));
    // Printing never renders a text note: it shows the text as typed, its blank runs spelled out.
    EXPECT_EQ(note_html(note, true, false),
              page(title, "<div style=\"white-space: pre-wrap\">a &amp; b<br><br>&nbsp;&nbsp;&lt;c&gt; &nbsp;<br>"
                          "&#x27;x&#x27;</div>"));
    EXPECT_EQ(note_html(text_note("e", "")),
              page("e", "<div style=\"white-space: pre-wrap\"></div>"));
}

TEST(NoteHtml, PrintedTextKeepsIndentationAndTabStopsButStillWraps) {
    // Tab stops lie eight columns apart. `abc` ends at column 3, so its tab fills 5 places;
    // `abcdefgh` ends on a stop, so its tab fills 8. In `a\t b` the tab fills 7 and the blank
    // after it makes the eighth no-break space.
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        {"one two", "one two"},
        {"  two", "&nbsp;&nbsp;two"},
        {"a   b", "a &nbsp;&nbsp;b"},
        {"\tx", "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x"},
        {"abc\tx", "abc&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x"},
        {"abcdefgh\tx", "abcdefgh&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x"},
        // Columns count characters, not bytes; an escaped character is one column.
        {"\u00e9\u00e9<\tx", "\u00e9\u00e9&lt;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x"},
        {"a\t b", "a&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;b"},
        {"end ", "end "},
    };
    for (const auto& c : cases) {
        const std::string div = "<div style=\"white-space: pre-wrap\">";
        EXPECT_EQ(note_html(text_note("n", c.line), true), page("n", div + c.printed + "</div>")) << c.line;
        // Each line starts its own columns; the exported page keeps the text as typed.
        EXPECT_EQ(note_html(text_note("n", std::string("x\n") + c.line), true),
                  page("n", div + "x<br>" + c.printed + "</div>"))
            << c.line;
        EXPECT_EQ(note_html(text_note("n", c.line)), page("n", div + escape_page_text(c.line) + "</div>")) << c.line;
    }
}

TEST(NoteHtml, ChecklistPageIsExactWithCheckBoxesOrMarks) {
    // The loose line has no marker and becomes an unticked item with its outer blanks cut; the
    // last line has a marker but no text and gives no item.
    store::Note note = checklist("Shop", "- [x] a < b\n- [ ] bread\n  loose line  \n- [X]  \n");
    EXPECT_EQ(note_html(note),
              page("Shop", "<ul><li><input type=\"checkbox\" disabled checked> a &lt; b</li>"
                           "<li><input type=\"checkbox\" disabled> bread</li>"
                           "<li><input type=\"checkbox\" disabled> loose line</li></ul>"));
    EXPECT_EQ(note_html(note, true),
              page("Shop", "<ul><li>[x] a &lt; b</li><li>[ ] bread</li><li>[ ] loose line</li></ul>"));
    // A checklist is never rendered as Markdown.
    EXPECT_EQ(note_html(note, false, true), note_html(note));
    EXPECT_EQ(note_html(checklist("Empty", "")), page("Empty", "<ul></ul>"));
}

TEST(NoteHtml, MarkdownPageIsExact) {
    // Double tildes strike text out, single ones stay as typed, and HTML inside the Markdown goes
    // through to the page.
    store::Note note = text_note("M", "one\ntwo ~~gone~~ ~kept~\n\n<b>bold</b>");
    EXPECT_EQ(note_html(note, false, true),
              page("M", "<p>one\ntwo <s>gone</s> ~kept~</p>\n<p><b>bold</b></p>\n"));
    EXPECT_EQ(note_html(text_note("M", ""), false, true), page("M", ""));
}

TEST(NoteHtml, ShowsNoLineFeedsBeyondTheTwoOfTheTemplate) {
    // The text note mixes an empty line with a CRLF ending: both must become markup, leaving only
    // the line feeds after the doctype and at the end.
    for (const store::Note& note : {text_note("n", "a\n\nb\r\nc"), checklist("n", "- [ ] a\n- [x] b")}) {
        std::string html = note_html(note, true);
        EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 2) << html;
    }
}

TEST(NoteHtml, ImportGivesBackTheNote) {
    const std::string text = "a & b\n\n  <c>  \n\"q\" 'x' *y_z* [ ] #\n";
    // The text comes back without Markdown escapes, and neither the title nor the heading slips
    // into it.
    EXPECT_EQ(html_to_markdown(note_html(text_note("Name & more", text))), text);

    const std::string items = "- [x] milk\n- [ ] bread & *butter*\n- [ ] a < b";
    std::string markdown = html_to_markdown(note_html(checklist("Shop", items)));
    // A checklist comes back as Markdown instead: two blanks follow each mark and the asterisks
    // are escaped. Parsing and formatting it again removes the extra blank but keeps the
    // backslashes.
    EXPECT_EQ(markdown, "- [x]  milk\n- [ ]  bread & \\*butter\\*\n- [ ]  a < b");
    EXPECT_EQ(store::format_checklist(store::parse_checklist(markdown)),
              "- [x] milk\n- [ ] bread & \\*butter\\*\n- [ ] a < b");
}

}  // namespace
}  // namespace pagewell::exchange

namespace pagewell::exchange {
namespace {

TEST(NoteHtml, EveryCodePointButCarriageReturnComesBackFromATypedTextPage) {
    std::u32string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no UTF-8 form, and an HTML parser turns a carriage return into a line
        // feed. That leaves 1,112,063 code points in one note.
        if (c == '\r' || (c >= 0xD800 && c <= 0xDFFF)) continue;
        all += c;
    }
    const std::u32string back =
        text::to_u32(html_to_markdown(note_html(text_note("All", text::to_utf8(all)))));
    // Equal sizes keep the index into `back` in range. Comparing one by one stops at the first
    // difference and names its code point instead of printing two huge strings.
    ASSERT_EQ(back.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(back[i], all[i]) << "U+" << std::hex << static_cast<std::uint32_t>(all[i]);
    }
}

TEST(NoteHtml, CodePointsAPageCannotCarryAreWrittenAsReferences) {
    // The length of 8 is given because the text holds a NUL, which would otherwise end it after
    // `a`. Tab, line feed and form feed stay as they are.
    EXPECT_EQ(escape_page_text(std::string("a\0b\x01\t\n\f\x7F", 8)),
              "a&#X0000;b&#X0001;\t\n\f&#X007F;");
    // C1 controls and noncharacters are written as references, padded to at least four digits,
    // while the no-break space and the euro sign stay plain.
    EXPECT_EQ(escape_page_text("\u0080\u009F\u00A0\uFDD0\uFFFE\U0010FFFF\u20AC"),
              "&#X0080;&#X009F;\u00A0&#XFDD0;&#XFFFE;&#X10FFFF;\u20AC");
    // Bytes that are not UTF-8 pass through as they are.
    EXPECT_EQ(escape_page_text("\xC2\xFF"), "\xC2\xFF");
}

TEST(NoteHtml, OtherPagesKeepTheStandardMeaningOfTheirReferences) {
    const auto typed = [](const std::string& text) {
        return html_to_markdown("<body><div style=\"white-space: pre-wrap\">" + text + "</div>");
    };
    // By the HTML standard, references from 0x80 to 0x9F are read as windows-1252, so 0x80 is the
    // euro sign, and zero becomes U+FFFD.
    EXPECT_EQ(typed("&#x80;&#128;&#x9f;&#0;&#x1;"), "\u20AC\u20AC\u0178\uFFFD\x01");
    // With a capital X and four digits, the form escape_page_text writes, the number is taken
    // literally. The expected length of 4 is two bytes for U+0080, the NUL and the `x`.
    EXPECT_EQ(typed("&#X0080;&#X0000;x"), std::string("\u0080\0x", 4));
    // A marker of the page's own can never be forged by a reference to it.
    EXPECT_EQ(typed("&#xFDD0;80;&#64976;0;"), "\uFDD0" "80;\uFDD0" "0;");
}

}  // namespace
}  // namespace pagewell::exchange
