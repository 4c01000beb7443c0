/*
 * Feeds text to parse_checklist and item lists to format_checklist and compares whole lists, so a
 * lost, extra or misplaced item fails like a wrong text. Chaining the two gives the same items
 * back only if each text is trimmed, non-empty and on one line.
 */
#include "store/checklist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagewell::store {
namespace {

using Items = std::vector<ChecklistItem>;

TEST(Checklist, ReadsEachLineByTheItemRule) {
    struct Case {
        std::string content;
        Items items;
    };
    // A near miss such as "-[x] Tea" is kept whole as an unchecked item, and only one marker is
    // taken off a line. The literal after \x1d is split because the hex escape would otherwise
    // swallow the "d".
    const std::vector<Case> cases = {
        {"- [x] a", {{true, "a"}}},
        {"- [X]a", {{true, "a"}}},
        {"- [x]   Eggs \t", {{true, "Eggs"}}},
        {"  - [ ] Tea", {{false, "Tea"}}},
        {"\t- [ ] Tea", {{false, "Tea"}}},
        {"-[x] Tea", {{false, "-[x] Tea"}}},
        {"* [x] Tea", {{false, "* [x] Tea"}}},
        {"- [y] Tea", {{false, "- [y] Tea"}}},
        {"- [xx] Tea", {{false, "- [xx] Tea"}}},
        {"- [ ] - [x] Inner", {{false, "- [x] Inner"}}},
        {"- [x]\u00a0Tea", {{true, "Tea"}}},
        {"- [x] Milk\n- [ ] Bread", {{true, "Milk"}, {false, "Bread"}}},
        // Items without text, empty lines and lines of white space go.
        {"- [x]\n- [ ]   \n\n \t \n- [X] \u3000\nkept", {{false, "kept"}}},
        {"a\r\nb\rc", {{false, "a"}, {false, "b"}, {false, "c"}}},
        {"a\vb\fc\x1d" "d\u2028" "e\u0085" "f", {{false, "a"}, {false, "b"}, {false, "c"}, {false, "d"},
                                                 {false, "e"}, {false, "f"}}},
        {"- [ ] a\n", {{false, "a"}}},
        {"- [ ] a\r\n", {{false, "a"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_checklist(c.content), c.items) << "content: " << c.content;
    }
}

TEST(Checklist, FormatsWithoutFinalLineEndAndReadsBack) {
    const Items items = {{true, "Milk"}, {false, "Bread"}};
    EXPECT_EQ(format_checklist(items), "- [x] Milk\n- [ ] Bread");
    EXPECT_EQ(parse_checklist(format_checklist(items)), items);

    EXPECT_EQ(format_checklist({{true, "Eggs"}}), "- [x] Eggs");  // read from "- [X] Eggs"
    EXPECT_EQ(format_checklist({}), "");

    // Texts are written as they are; reading back trims them, drops empty ones and splits lines.
    const Items odd = {{false, " padded "}, {true, ""}, {false, "two\nlines"}};
    EXPECT_EQ(format_checklist(odd), "- [ ]  padded \n- [x] \n- [ ] two\nlines");
    // Three items go in and three come out, but not the same ones: the empty one is lost, and
    // "lines" is unchecked because its line has no marker.
    EXPECT_EQ(parse_checklist(format_checklist(odd)),
              (Items{{false, "padded"}, {false, "two"}, {false, "lines"}}));
}

}  // namespace
}  // namespace pagewell::store
