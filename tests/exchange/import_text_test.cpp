/*
 * Calls the import's decoding, suffix and note-making functions directly, with no folder or zip
 * around them. The tests follow a note file through its steps: bytes to UTF-8 text with "\n" line
 * ends, file name to type and note name, and text or web page to a plain note or a checklist. The
 * note-making tests read the notes back from the store, so they check what was saved and not just
 * what was returned.
 */
#include "exchange/file_suffix.h"
#include "exchange/import.h"
#include "exchange/text_decoding.h"
#include "import_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace pagewell::exchange {
namespace {

using pw_import_test::ImportTest;

// bytes and text are std::string because some cases hold NUL bytes, which need an explicit length.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string text;
};

TEST(ImportDecoding, UnicodeWindows1252AndLineEnds) {
    // A byte order mark settles the encoding. Without one, valid UTF-8 stays as it is, and a bad
    // sequence makes the file Windows-1252: "ab" with E2 82, cut off inside a character, gives
    // "ab" and the two characters those bytes stand for there. Replacement marks in the expected
    // texts come from damaged UTF-16 and from the five bytes Windows-1252 leaves undefined.
    const DecodeCase cases[] = {
        {"ASCII", "plain", "plain"},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFx", "x"},
        {"only one mark is dropped", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"a NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"Windows-1252", "caf\xE9", "caf\xC3\xA9"},
        {"Windows-1252 above 0x7F", "\x80\x8A\x9F\xA0\xFF", "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC2\xA0\xC3\xBF"},
        {"undefined in Windows-1252", "\x81\x8D\x8F\x90\x9D",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"an encoded surrogate is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"a truncated sequence is not UTF-8", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
        {"past U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
        {"UTF-16 little-endian", std::string("\xFF\xFEh\0i\0", 6), "hi"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0h\0i", 6), "hi"},
        {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},
        {"UTF-16 odd last byte", std::string("\xFF\xFEh\0i", 5), "h\xEF\xBF\xBD"},
        {"UTF-16 line ends", std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0", 12), "a\nb\n"},
        {"CRLF and CR", "a\r\nb\rc\n\r", "a\nb\nc\n\n"},
        {"CR before CRLF", "a\r\r\n", "a\n\n"},
        {"Windows-1252 line ends", "\xE9\r\n\xE9\r", "\xC3\xA9\n\xC3\xA9\n"},
        {"a line end first", "\r\nx", "\nx"},
        // Long runs of ASCII, which the decoder passes over in blocks, before and after the test.
        {"UTF-8 between ASCII runs", std::string(16, 'x') + "\xC3\xA9" + std::string(9, 'y'),
         std::string(16, 'x') + "\xC3\xA9" + std::string(9, 'y')},
        {"Windows-1252 after an ASCII run", std::string(19, 'a') + "\xE9", std::string(19, 'a') + "\xC3\xA9"},
        {"a truncated sequence after a block of ASCII", std::string(8, 'a') + "\xE2\x82",
         std::string(8, 'a') + "\xC3\xA2\xE2\x80\x9A"},
        {"a lone continuation byte inside a block", "abcdefg\x80hijklmnop", "abcdefg\xE2\x82\xAChijklmnop"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(_decode_note_file(c.bytes), c.text) << c.what;
}

// In each case stem plus last_dot_unless_first gives the whole name back.
struct SuffixCase {
    const char* name;
    const char* last_dot_unless_first;
    const char* stem;
    const char* ignoring_leading_dots;
};

TEST(ImportSuffix, TheTwoRulesDifferOnLeadingDots) {
    // "..md" parts the two rules: its last dot is not the first character, so one finds ".md",
    // while the other passes over both dots and finds no suffix.
    const SuffixCase cases[] = {
        {"Plan.final.MD", ".MD", "Plan.final", ".MD"},
        {"..md", ".md", ".", ""},
        {".md", "", ".md", ""},
        {"note.", ".", "note", "."},
        {"old.tar.zip", ".zip", "old.tar", ".zip"},
        {"...", ".", "..", ""},
        {"plain", "", "plain", ""},
        {"", "", "", ""},
    };
    for (const SuffixCase& c : cases) {
        EXPECT_EQ(suffix_after_last_dot_unless_first(c.name), c.last_dot_unless_first) << c.name;
        EXPECT_EQ(stem_before_last_dot_unless_first(c.name), c.stem) << c.name;
        EXPECT_EQ(suffix_ignoring_leading_dots(c.name), c.ignoring_leading_dots) << c.name;
    }
    EXPECT_TRUE(is_note_file_type(lower_suffix(".MarkDown")));
    EXPECT_FALSE(is_note_file_type(lower_suffix(".zip")));
    // A name without a suffix yields "", which is no note type either.
    EXPECT_FALSE(is_note_file_type(""));
}

struct ChecklistCase {
    const char* file_name;
    std::string bytes;
    bool checklist;
    std::string content;
};

TEST_F(ImportTest, ChecklistDetection) {
    const std::string lines = "\n  - [x] milk  \n\n\t- [ ] bread\n";
    // Of these files just the Markdown ones can become checklists, and only if each line that is
    // not blank is an item; one other line, as in mixed.md, or no item at all keeps the text
    // untouched. A checklist is rewritten: lines are trimmed, "[X]" becomes "[x]", one blank
    // follows the mark, and blank lines and items without text go. Two items without text
    // therefore give a checklist with empty content.
    const ChecklistCase cases[] = {
        {"list.md", lines, true, "- [x] milk\n- [ ] bread"},
        {"list.markdown", "- [X]  Milk", true, "- [x] Milk"},
        {"CAPS.MD", "- [x] a", true, "- [x] a"},
        {"no blank.md", "- [x]milk", true, "- [x] milk"},
        {"other breaks.md", "- [x] a\xE2\x80\xA8- [ ] b\x0C- [ ] c", true, "- [x] a\n- [ ] b\n- [ ] c"},
        {"items without text.md", "- [ ]\n- [x]", true, ""},
        {"list.txt", lines, false, lines},
        {"list.text", lines, false, lines},
        {"one line.md", "milk", false, "milk"},
        {"mixed.md", "- [x] a\nb", false, "- [x] a\nb"},
        {"other mark.md", "- [y] a", false, "- [y] a"},
        {"star.md", "* [x] a", false, "* [x] a"},
        {"empty.md", "", false, ""},
        {"blank lines.md", " \n\t\n", false, " \n\t\n"},
    };
    const std::int64_t target = add_category("Target");
    for (const ChecklistCase& c : cases) {
        const store::Note made = _import_note_file(c.file_name, c.bytes, platform::FileTime{}, target);
        // Several cases share the stem "list" and so clash by name; the note is taken as the last
        // one made, which the id check confirms.
        const store::Note stored = notes_of(target).back();
        EXPECT_EQ(stored.id, made.id) << c.file_name;
        EXPECT_EQ(stored.kind, c.checklist ? store::CHECKLIST : "") << c.file_name;
        EXPECT_EQ(stored.content, c.content) << c.file_name;
    }
}

TEST_F(ImportTest, NoteFileNameTimeAndUniqueName) {
    const std::int64_t target = add_category("Target");
    const auto at = [](int h, int m, int s, int us) {
        return platform::to_file_time(text::DateTime{2024, 3, 5, h, m, s, us});
    };
    const store::Note first = _import_note_file("Plan.final.TXT", "a", at(10, 15, 42, 900000), target);
    _import_note_file("plan.final.md", "b", at(0, 0, 0, 0), target);
    _import_note_file("a%2Fb.txt", "c", at(0, 0, 0, 0), target);
    _import_note_file(" .txt", "d", at(0, 0, 0, 0), target);

    std::vector<std::string> names;
    for (const store::Note& n : notes_of(target)) names.push_back(n.name);
    // The second name clashes with the first though the case differs. "%2F" is decoded to "/", and
    // " .txt" leaves a stem of one blank, which becomes "Untitled".
    EXPECT_EQ(names, (std::vector<std::string>{"Plan.final", "plan.final (2)", "a/b", "Untitled"}));

    const store::Note stored = notes_of(target).front();
    const store::StoredTime expected = text::DateTime{2024, 3, 5, 10, 15, 42, 0};
    EXPECT_EQ(stored.created_at, expected);
    EXPECT_EQ(stored.modified_at, expected);
    // The returned note carries the cut time too, not the 42.9 seconds passed in.
    EXPECT_EQ(first.created_at, expected);
    // Stored without a fraction, as the store writes whole seconds.
    EXPECT_EQ(store::database().fetch_one(R"(SELECT "created_at" FROM "note" WHERE "id" = ?)", {first.id})
                  ->at("created_at").as_text(),
              "2024-03-05 10:15:42");
    // Half a second before 1970 must go down to 23:59:59; cutting toward zero would give midnight,
    // which is later than the file's time.
    EXPECT_EQ(import_time_stamp(platform::to_file_time(text::DateTime{1969, 12, 31, 23, 59, 59, 500000})),
              (text::DateTime{1969, 12, 31, 23, 59, 59, 0}));
}

TEST_F(ImportTest, WebPagesBecomeMarkdownNotesOrChecklists) {
    const std::int64_t target = add_category("Target");
    const std::string checklist_page =
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>list</title><style>p{}</style></head>\r\n"
        "<body><h1>list</h1><ul><li><input type=\"checkbox\" disabled checked> milk</li>"
        "<li><input type=\"checkbox\" disabled> bread</li></ul></body></html>";
    const std::string text_page =
        "<html><head><title>note</title></head><body><h1>note</h1>"
        "<div style=\"white-space: pre-wrap\">a &amp; b<br><br>  &lt;c&gt;  </div></body></html>";
    _import_note_file("list.html", checklist_page, platform::FileTime{}, target);
    _import_note_file("note.HTM", text_page, platform::FileTime{}, target);

    const std::vector<store::Note> notes = notes_of(target);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].name, "list");
    EXPECT_EQ(notes[0].kind, store::CHECKLIST);
    // The h1, which repeats the title and the file name, is not in the content, nor is any title
    // or style text, so nothing but items remains.
    EXPECT_EQ(notes[0].content, "- [x] milk\n- [ ] bread");
    EXPECT_EQ(notes[1].name, "note");
    EXPECT_EQ(notes[1].kind, "");
    // With pre-wrap the blanks around the last word are content and stay, and the two br elements
    // make an empty line.
    EXPECT_EQ(notes[1].content, "a & b\n\n  <c>  ");
}

}  // namespace
}  // namespace pagewell::exchange
