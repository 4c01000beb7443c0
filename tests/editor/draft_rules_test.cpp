// What a tick of the draft timer does to the stored draft.

#include "editor/draft_rules.h"

#include <gtest/gtest.h>

namespace {

using pagewell::editor::DraftWrite;

TEST(DraftRules, ATickWritesOnlyWhatDiffersFromTheLastWrite) {
    using Text = std::optional<std::string>;
    struct Case {
        Text to_keep, last_written;
        DraftWrite expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, DraftWrite::nothing},
        {"abc", "abc", DraftWrite::nothing},
        {"abc", std::nullopt, DraftWrite::save},
        {"abcd", "abc", DraftWrite::save},
        // An emptied note still has unsaved text to keep.
        {"", std::nullopt, DraftWrite::save},
        {std::nullopt, "abc", DraftWrite::clear},
        {std::nullopt, "", DraftWrite::clear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pagewell::editor::draft_write(c.to_keep, c.last_written), c.expected)
            << c.to_keep.value_or("<none>") << " / " << c.last_written.value_or("<none>");
}

}  // namespace
