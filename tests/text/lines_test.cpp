#include "text/lines.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, SplitsAtEveryBreakAndLeavesNoEmptyLastPiece) {
    struct Case {
        std::string in;
        Lines out;
    };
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

}  // namespace
}  // namespace pagewell::text
