#include "store/names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

TEST(Names, NormalizeTrimsWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"  Plan\t\n", "Plan"},
        {"\u00a0Plan\u3000", "Plan"},
        {"\u2028\u0085\x1f" "Plan\u202f\u205f\u1680", "Plan"},
        {"A  B", "A  B"},
        {" \t ", ""},
        {"\u200bPlan", "\u200bPlan"},  // a zero-width space is no white space
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_name(c.in), c.out) << c.in;
}

TEST(Names, UniqueNameNumbersTheWholeNameFromTwo) {
    std::vector<std::string> asked;
    std::set<std::string> taken = {"A", "A (2)"};
    auto exists = [&](const std::string& candidate) {
        asked.push_back(candidate);
        return taken.count(candidate) > 0;
    };
    EXPECT_EQ(_unique_name("A", exists), "A (3)");
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "A (2)", "A (3)"}));

    asked.clear();
    EXPECT_EQ(_unique_name("B", exists), "B");
    EXPECT_EQ(asked, (std::vector<std::string>{"B"}));

    taken = {"Plan (2)"};
    EXPECT_EQ(_unique_name("Plan (2)", exists), "Plan (2) (2)");
}

}  // namespace
}  // namespace pagewell::store
