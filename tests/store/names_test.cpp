/*
 * Checks how names are trimmed and how a taken name gets a number. _unique_name is the plain
 * reference, which tries candidates from the start each time; NameNumbering must give the same
 * answers while remembering where it stopped. The tests pass in their own "is it taken" function,
 * so no database is needed and the questions can be counted.
 */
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
    // The input is printed on failure, as several cases differ only in characters that cannot be
    // seen.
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
    // The name itself is tried first, then numbers from 2 upwards, stopping at the first free one.
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "A (2)", "A (3)"}));

    asked.clear();
    EXPECT_EQ(_unique_name("B", exists), "B");
    EXPECT_EQ(asked, (std::vector<std::string>{"B"}));

    taken = {"Plan (2)"};
    // A number already in the name is not counted on: the answer is "Plan (2) (2)", not "Plan
    // (3)".
    EXPECT_EQ(_unique_name("Plan (2)", exists), "Plan (2) (2)");
}

// One place given many names: each answer is _unique_name's for the names given so far, and a
// name asked about again costs a few tests, not one for every copy of it there already.
TEST(Names, ANumberingGivesWhatUniqueNameGivesWithAFewTestsEach) {
    std::set<std::string> taken = {"Plan (3)", "x"};
    std::int64_t tests = 0;
    const NameTakenTest exists = [&](const std::string& candidate) {
        ++tests;
        return taken.count(candidate) > 0;
    };
    // The same test without the counter, so that the reference's many questions do not use up the
    // limit checked at the end.
    const NameTakenTest counted_apart = [&](const std::string& candidate) { return taken.count(candidate) > 0; };
    NameNumbering numbering;
    std::vector<std::string> asked;
    for (int i = 0; i < 2000; ++i) asked.push_back("Plan");
    // Comes back to names seen before: "x" becomes "x (2)" and "x (3)", "Plan" goes on with "Plan
    // (2002)", and "Plan (2)" has a count of its own, giving "Plan (2) (2)" and "Plan (2) (3)".
    for (const char* other : {"Plan (2)", "x", "x", "Plan", "Plan (2)"}) asked.push_back(other);
    for (const std::string& name : asked) {
        const std::string expected = _unique_name(name, counted_apart);
        const std::string given = numbering.unique(name, exists);
        ASSERT_EQ(given, expected) << name;
        // Stored only after both have answered, since both must see the same set.
        taken.insert(given);
    }
    EXPECT_TRUE(taken.count("Plan (2001)")) << "Plan (3) was taken before, so the numbers go one further";
    // For 2005 names the limit is 6018 tests. Starting from 2 each time would take about two
    // million for the 2000 copies of "Plan".
    EXPECT_LE(tests, 3 * static_cast<std::int64_t>(asked.size()) + 3);
}

}  // namespace
}  // namespace pagewell::store
