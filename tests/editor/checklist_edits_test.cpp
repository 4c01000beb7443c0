/*
 * Checks through a table that swapping an item with its neighbour returns a reordered list, or no
 * list when the move is impossible.
 */
#include "editor/checklist_edits.h"

#include <gtest/gtest.h>

namespace {

using namespace pagewell::editor;
using Items = ChecklistItems;

TEST(ChecklistEdits, MovesStayInsideTheList) {
    const Items abc{{false, "a"}, {true, "b"}, {false, "c"}};
    struct Case {
        long index;
        int step;
        std::optional<Items> result;
    };
    // The last two rows have a target inside the list, -1 + 1 = 0 and 3 - 1 = 2, so the index
    // itself must be checked too.
    const Case cases[] = {
        {1, -1, Items{{true, "b"}, {false, "a"}, {false, "c"}}},
        {1, 1, Items{{false, "a"}, {false, "c"}, {true, "b"}}},
        {0, -1, std::nullopt},
        {2, 1, std::nullopt},
        {-1, 1, std::nullopt},
        {3, -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(swapped_with_neighbour(abc, c.index, c.step), c.result) << c.index << " by " << c.step;
}

}  // namespace
