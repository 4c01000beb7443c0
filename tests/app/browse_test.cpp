// What the tree and the list show, without a window.

#include "app/browse.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using pagewell::app::compare_names;
using pagewell::app::join_tree_path;
using pagewell::app::note_row_text;
using pagewell::app::plan_tree;
using pagewell::app::TreeEntry;
using pagewell::store::Category;

TEST(CompareNames, OrdersAsAFreshLoadOfTheStoreDoes) {
    // Each list is in the order SQLite's ORDER BY lower(name), name gives.
    const std::vector<std::vector<std::string>> orders = {
        {"Alpha", "beta", "gamma"},
        {"apple", "Banana", "cherry"},
        {"Work", "work"},                      // same key: capitals first, byte order
        {"Zebra", "\xC3\x84pfel"},             // Äpfel: non-ASCII sorts after ASCII, not lowered
        {"\xC3\x84pfel", "\xC3\xA4pfel"},      // Ä and ä are different keys, compared by bytes
        {"a", "a b", "ab"},                    // a prefix first
        {"a_b", "aB"},                         // lowered first: '_' < 'b', though 'B' < '_'
    };
    for (const auto& order : orders) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(compare_names(order[i], order[i]), 0) << order[i];
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                EXPECT_LT(compare_names(order[i], order[j]), 0) << order[i] << " before " << order[j];
                EXPECT_GT(compare_names(order[j], order[i]), 0) << order[j] << " after " << order[i];
            }
        }
    }
}

// The plan as "parent text > name" lines, the parent being "" for the top.
std::vector<std::string> describe(const std::vector<TreeEntry>& plan) {
    std::vector<std::string> lines;
    for (const TreeEntry& e : plan)
        lines.push_back((e.parent == TreeEntry::NO_PARENT ? std::string() : plan[e.parent].category.name) + ">" +
                        e.category.name);
    return lines;
}

TEST(PlanTree, DepthFirstInTheGivenOrderWithoutRootOrUnreachableDirectories) {
    // As the store lists them: by name, children before their parents now and then.
    const std::vector<Category> categories = {
        {4, "Alpha", 1},  {9, "Archive", 4}, {3, "beta", 1},    {7, "Deep", 8},   {5, "gamma", 1},
        {10, "Lost", 99},  // parent missing
        {11, "Loop", 12}, {12, "Loop2", 11},  // a cycle beside the tree
        {13, "NoParent", std::nullopt},       // an empty parent other than the root's
        {8, "Plans", 3},  {1, "root", std::nullopt}, {14, "Under lost", 10},
    };
    EXPECT_EQ(describe(plan_tree(categories, 1)),
              (std::vector<std::string>{">Alpha", "Alpha>Archive", ">beta", "beta>Plans", "Plans>Deep", ">gamma"}));
    // Filling below another directory takes only what lies under it.
    EXPECT_EQ(describe(plan_tree(categories, 3)), (std::vector<std::string>{">Plans", "Plans>Deep"}));
    // Only the root: nothing to append.
    EXPECT_TRUE(plan_tree({{1, "root", std::nullopt}}, 1).empty());
}

TEST(PlanTree, KeepsEachDirectoryRecordAndDoesNotOverflowOnDeepNesting) {
    std::vector<Category> chain;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
        chain.push_back({i + 2, "d" + std::to_string(i), i + 1});
    std::vector<TreeEntry> plan;
    // The stack a Windows thread gets by default.
    EXPECT_EQ(pw_test::run_with_stack(1024 * 1024, [&] { plan = plan_tree(chain, 1); }), "");
    ASSERT_EQ(plan.size(), static_cast<std::size_t>(depth));
    EXPECT_EQ(plan.back().category.id, depth + 1);
    EXPECT_EQ(plan.back().category.parent_id, depth);
    EXPECT_EQ(plan.back().parent, static_cast<std::size_t>(depth - 2));
}

TEST(JoinTreePath, JoinsFromTheTopAndFallsBackToTheRootName) {
    EXPECT_EQ(join_tree_path({"Pagewell", "Work", "Ideas"}), "Pagewell / Work / Ideas");
    EXPECT_EQ(join_tree_path({"Pagewell"}), "Pagewell");
    EXPECT_EQ(join_tree_path({}), "Pagewell");
}

TEST(NoteRowText, NamesChecklistsAsSuch) {
    pagewell::store::Note note;
    note.name = "Groceries";
    EXPECT_EQ(note_row_text(note), "Groceries");
    note.kind = pagewell::store::CHECKLIST;
    EXPECT_EQ(note_row_text(note), "Groceries, checklist");
}

TEST(ListColumnWidth, JustInsideTheListButNeverNarrowerThan25) {
    const std::pair<int, int> cases[] = {{300, 295}, {30, 25}, {29, 25}, {20, 25}, {0, 25}};
    for (auto [outer, column] : cases)
        EXPECT_EQ(pagewell::app::list_column_width(outer), column) << outer;
}

TEST(RowAfterDelete, TheRowThatMovedUpElseTheNewLastElseNone) {
    struct Case {
        long deleted, rows_left, selected;
    };
    const Case cases[] = {{0, 0, -1}, {2, 2, 1}, {1, 2, 1}, {0, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pagewell::app::row_after_delete(c.deleted, c.rows_left), c.selected) << c.deleted << "/" << c.rows_left;
}

}  // namespace
