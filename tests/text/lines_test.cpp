/*
 * Tests two treatments of the same set of line breaks: splitlines cuts the text at them, and
 * line_breaks_to_blanks keeps one line and puts a blank for each. In both, \r\n is a single break.
 */
#include "text/lines.h"

#include <gtest/gtest.h>

#include <utility>

namespace pagewell::text {
namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, SplitsAtEveryBreakAndLeavesNoEmptyLastPiece) {
    struct Case {
        std::string in;
        Lines out;
    };
    // Some literals are split in two because a hex escape would otherwise take the following
    // letter d or e as another digit.
    const Case cases[] = {
        {"a\r\nb\rc\x1c" "d\u2028e\n", {"a", "b", "c", "d", "e"}},
        {"a\vb\fc\x1d" "d\x1e" "e\u0085f\u2029g", {"a", "b", "c", "d", "e", "f", "g"}},
        {"a\x1f" "b", {"a\x1f" "b"}},  // unit separator is white space, not a break
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
        {"x\u2027y\u00c2\u0085", {"x\u2027y\u00c2"}},  // neighbours of the multi-byte breaks
    };
    for (const Case& c : cases) EXPECT_EQ(splitlines(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextLines, EachBreakBecomesOneBlank) {
    // Breaks at the ends count too: "\n\n x \n" gives three blanks, x and two blanks.
    const std::pair<std::string, std::string> cases[] = {
        {"a\n- [x] b", "a - [x] b"},
        {"a\r\nb\rc\vd\fe", "a b c d e"},
        {"a\x1c" "b\x1d" "c\x1e" "d\u0085e\u2028f\u2029g", "a b c d e f g"},
        {"\n\n x \n", "   x  "},
        {"tab\tand\x1f stay", "tab\tand\x1f stay"},  // white space that breaks no line
        {"x\u2027y\u00c2", "x\u2027y\u00c2"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(line_breaks_to_blanks(in), out) << testing::PrintToString(in);
}

}  // namespace
}  // namespace pagewell::text
