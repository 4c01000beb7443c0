#include "text/unicode.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

TEST(TextUnicode, DecodesEveryEncodingLength) {
    const std::string s = "a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(to_u32(s), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(to_utf8(to_u32(s)), s);
    EXPECT_EQ(length(s), 4u);
    EXPECT_EQ(length(""), 0u);
}

TEST(TextUnicode, IllFormedInputBecomesOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"\xC3", U"\uFFFD"},                          // truncated at the end
        {"\xC3" "A", U"\uFFFDA"},                     // the next character survives
        {"\xE9\x80", U"\uFFFD"},                      // one valid prefix, one replacement
        {"\xF0\x9F\x98", U"\uFFFD"},
        {"\x80\xBF", U"\uFFFD\uFFFD"},                // stray continuation bytes each
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                // overlong lead is never valid
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE0\x9F\x80", U"\uFFFD\uFFFD\uFFFD"},      // overlong three-byte form
        {"\xF8\x88", U"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_u32(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextUnicode, EncodingReplacesValuesThatAreNoCharacter) {
    EXPECT_EQ(to_utf8(std::u32string{0xD800, U'x', 0x110000}), "\uFFFDx\uFFFD");
}

}  // namespace
}  // namespace pagewell::text
