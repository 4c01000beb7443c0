/*
 * Checks white space handling on single code points and on whole strings. One table names code
 * points that count, the other near misses that do not; u8 turns each into UTF-8, so the string
 * functions meet sequences of one to three bytes. The later tests cover bytes that are no UTF-8
 * and runs of mixed characters.
 */
#include "text/unicode.h"
#include "text/whitespace.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

const char32_t kSpaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0,
                            0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                            0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Close to white space by some definitions, but not ours.
const char32_t kNotSpaces[] = {0x00, 0x08, 0x7F, 0x180E, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, U'x'};

std::string u8(char32_t c) { return to_utf8(std::u32string(1, c)); }

TEST(TextWhitespace, EveryListedCodePointTrims) {
    for (char32_t c : kSpaces) {
        const std::string s = u8(c);
        EXPECT_TRUE(is_space(c)) << std::hex << static_cast<unsigned>(c);
        // The s between a and b must survive, since strip works on the ends alone;
        // collapse_whitespace below turns the inner run into a blank instead.
        EXPECT_EQ(strip(s + "a" + s + "b" + s), "a" + s + "b") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(lstrip(s + "a" + s), "a" + s) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(rstrip(s + "a" + s), s + "a") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(collapse_whitespace(s + "a" + s + s + "b" + s), "a b") << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TextWhitespace, OtherCodePointsStay) {
    for (char32_t c : kNotSpaces) {
        const std::string s = u8(c);
        EXPECT_FALSE(is_space(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(strip(s + "a" + s), s + "a" + s) << std::hex << static_cast<unsigned>(c);
        // The blank between two near misses is neither at an edge nor part of a longer run, so it
        // stays.
        EXPECT_EQ(collapse_whitespace(s + " " + s), s + " " + s) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TextWhitespace, StripKeepsItsAnswerForPlainAsciiAndForBytesThatAreNoUtf8) {
    EXPECT_EQ(strip(" \t\x1f "), "");
    EXPECT_EQ(strip(""), "");
    // The length is given because the last byte is NUL, which would end a C string after the b.
    const std::string controls("\x7f a b\x00", 6);
    EXPECT_EQ(strip(controls), controls);
    EXPECT_EQ(strip(" \xff "), "\xEF\xBF\xBD");  // read as text, so the stray byte is U+FFFD
}

TEST(TextWhitespace, RunsCollapseToOneBlank) {
    EXPECT_EQ(collapse_whitespace("  one \t\n two\u3000\u00a0three  "), "one two three");
    EXPECT_EQ(collapse_whitespace(" \r\n "), "");
    EXPECT_EQ(collapse_whitespace(U"\u2028x\u2029\u2029y "), U"x y");
    EXPECT_EQ(strip(U"\u00a0 x \u3000"), U"x");
    // The two blanks between b and c give no empty piece, and neither do those at the ends.
    EXPECT_EQ(split_whitespace(" a\u2003b  c\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(split_whitespace(" \t ").empty());
}

}  // namespace
}  // namespace pagewell::text
