#include "exchange/html_to_markdown.h"
#include "exchange/note_html.h"
#include "store/checklist.h"

#include <gtest/gtest.h>

#include <string>

namespace pagewell::exchange {
namespace {

const std::string STYLE =
    "<style>body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 45em; "
    "margin: 2em auto; padding: 0 1em } ul { list-style: none; padding: 0 }</style>";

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
    store::Note note = text_note("M", "one\ntwo ~~gone~~ ~kept~\n\n<b>bold</b>");
    EXPECT_EQ(note_html(note, false, true),
              page("M", "<p>one\ntwo <s>gone</s> ~kept~</p>\n<p><b>bold</b></p>\n"));
    EXPECT_EQ(note_html(text_note("M", ""), false, true), page("M", ""));
}

TEST(NoteHtml, ShowsNoLineFeedsBeyondTheTwoOfTheTemplate) {
    for (const store::Note& note : {text_note("n", "a\n\nb\r\nc"), checklist("n", "- [ ] a\n- [x] b")}) {
        std::string html = note_html(note, true);
        EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 2) << html;
    }
}

TEST(NoteHtml, ImportGivesBackTheNote) {
    const std::string text = "a & b\n\n  <c>  \n\"q\" 'x' *y_z* [ ] #\n";
    EXPECT_EQ(html_to_markdown(note_html(text_note("Name & more", text))), text);

    const std::string items = "- [x] milk\n- [ ] bread & *butter*\n- [ ] a < b";
    std::string markdown = html_to_markdown(note_html(checklist("Shop", items)));
    EXPECT_EQ(markdown, "- [x]  milk\n- [ ]  bread & \\*butter\\*\n- [ ]  a < b");
    EXPECT_EQ(store::format_checklist(store::parse_checklist(markdown)),
              "- [x] milk\n- [ ] bread & \\*butter\\*\n- [ ] a < b");
}

}  // namespace
}  // namespace pagewell::exchange
