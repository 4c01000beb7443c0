/*
 * Pins the plain text that strip_markdown makes of Markdown. One worked example covers a whole
 * changelog entry, then two tables go through block structure (lists, quotes, code, breaks) and
 * inline markup. Each case is a single call whose result is compared as a whole string, so blank
 * lines and indentation count as much as the words.
 */
#include "updates/changelog_text.h"

#include <gtest/gtest.h>

#include <string>

using pagewell::updates::strip_markdown;

TEST(ChangelogTextTest, WorkedExampleGivesItsEightLines) {
    const char* markdown =
        "## Version 2.1\n"
        "\n"
        "- Faster *search*\n"
        "- New `export` command\n"
        "  1. CSV\n"
        "  2. HTML\n"
        "\n"
        "See [the notes](https://example.com/notes)\n";
    // The result ends without a line break although the Markdown has one, and the nested list
    // keeps its two blanks of indentation.
    EXPECT_EQ(strip_markdown(markdown),
              "Version 2.1\n"
              "\n"
              "\u2022 Faster search\n"
              "\u2022 New export command\n"
              "  1. CSV\n"
              "  2. HTML\n"
              "\n"
              "See the notes");
}

TEST(ChangelogTextTest, BlocksBecomeLines) {
    // The Markdown is a std::string because the NUL case is three bytes long; a C string would end
    // after its a.
    struct Case {
        const char* what;
        std::string markdown;
        std::string plain;
    };
    // A list marker is printed with the first paragraph that follows it, not where the item
    // starts. So code at the start of an item comes out before the marker, and an empty item's
    // marker lands on the next text even if that stands outside the list. Of two waiting markers
    // only the later one is printed.
    const Case cases[] = {
        {"numbers as written", "1. one\n1. two\n1. three\n", "1. one\n1. two\n1. three"},
        {"a list starting at 3", "3. three\n4. four\n", "3. three\n4. four"},
        {"leading zeros and parentheses", "007) a\n008) b\n", "007) a\n008) b"},
        {"nested lists", "- a\n  - b\n    1. c\n- d\n", "\u2022 a\n  \u2022 b\n    1. c\n\u2022 d"},
        {"a list in a quote", "text\n\n> - a\n", "text\n\n  \u2022 a"},
        {"an item beginning with code", "-     code\n  text\n", "code\n\u2022 text"},
        {"an empty item's marker waits", "- \n\nafter\n", "\u2022 after"},
        {"a later marker replaces a waiting one", "- \n- b\n", "\u2022 b"},
        {"two paragraphs in an item", "- first\n\n  second\n- next\n", "\u2022 first\nsecond\n\u2022 next"},
        {"two paragraphs in a quote", "> first\n>\n> second\n", "first\nsecond"},
        {"paragraph, break, paragraph", "one\n\n---\n\ntwo\n", "one\n\ntwo"},
        {"a break at the end", "text\n\n***\n", "text"},
        {"an HTML comment", "<!-- note\n  two -->\nafter\n", "<!-- note\n  two -->\n\nafter"},
        {"headings of both kinds", "# One\nTwo\n===\ntext\n", "One\n\nTwo\n\ntext"},
        {"code keeps its lines and trailing blanks", "```sh\na  \n\n b\n```\nafter\n", "a  \n\n b\n\nafter"},
        {"the first code block's indentation trimmed", "      code\n    next\n", "code\nnext"},
        {"only blank lines", "\n \n\t\n", ""},
        {"only definitions", "[a]: https://example.com\n[b]: /y 'Title'\n", ""},
        {"only breaks", "---\n***\n___\n", ""},
        {"nothing", "", ""},
        {"single and double tildes", "~one~ ~~two~~\n", "~one~ two"},
        {"CR LF and CR", "a\r\nb\rc\r\n\r\nd", "a\nb\nc\n\nd"},
        {"NUL", std::string("a\0b", 3), "a\ufffdb"},
        {"nested too deep", std::string(25, '>') + " deep\n\nshallow\n", "shallow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_markdown(c.markdown), c.plain) << c.what;
}

TEST(ChangelogTextTest, InlineMarkupLeavesItsText) {
    struct Case {
        const char* markdown;
        const char* plain;
    };
    // An image leaves its alt text with the asterisks still in it, though the escaped bracket
    // loses its backslash. An image without alt text leaves nothing, hence the two blanks before
    // "end". Hard and soft breaks both become one line break.
    const Case cases[] = {
        {"*em* **strong** ***both*** _u_", "em strong both u"},
        {"[text](https://example.com \"title\") and [ref]\n\n[ref]: /x", "text and ref"},
        {"<https://example.com/a> <me@example.com>", "https://example.com/a me@example.com"},
        {"![an *alt* \\] text](i.png) ![](e.png) end", "an *alt* \\] text  end"},
        {"`co*de` ``a ` b``", "co*de a ` b"},
        {"<b>bold</b> <!-- c -->", "<b>bold</b> <!-- c -->"},
        {"hard\\\nbreak  \nand soft\nbreak", "hard\nbreak\nand soft\nbreak"},
        {"&amp; &copy; \\* \\_", "& \u00a9 * _"},
        {"\"quotes\" -- and ...", "\"quotes\" -- and ..."},
        {"https://example.com stays text", "https://example.com stays text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_markdown(c.markdown), c.plain) << c.markdown;
}
