/*
 * Checks the rules for the pane's texts and for a checklist's opening row on plain values, without
 * a window or a store. One table runs through no note, an unmodified and a modified note, and a
 * status given by the caller; the other checks compare the chosen row.
 */
#include "editor/pane_texts.h"

#include <gtest/gtest.h>

namespace {

using pagewell::editor::opening_row;
using pagewell::editor::pane_texts;
using pagewell::store::ChecklistItem;

TEST(PaneTexts, LabelTitleAndStatusFollowTheState) {
    struct Case {
        std::optional<std::string> name;
        bool dirty;
        std::optional<std::string> status;
        const char* label;
        const char* title;
        const char* shown_status;
    };
    // A given status replaces the derived one but not the marks of a modified note.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt, "", "Pagewell [dev]", "Ready"},
        {"Plan", false, std::nullopt, "Plan", "Plan - Pagewell [dev]", "Saved"},
        {"Plan", true, std::nullopt, "Plan *", "*Plan - Pagewell [dev]", "Modified"},
        {"Plan", true, "Unsaved changes restored. Press Ctrl+S to keep them.", "Plan *", "*Plan - Pagewell [dev]",
         "Unsaved changes restored. Press Ctrl+S to keep them."},
        {std::nullopt, false, "Backup restored.", "", "Pagewell [dev]", "Backup restored."},
    };
    for (const Case& c : cases) {
        const auto texts = pane_texts(c.name, c.dirty, "Pagewell [dev]", c.status);
        EXPECT_EQ(texts.label, c.label);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.status, c.shown_status);
    }
}

TEST(PaneTexts, ChecklistOpensOnItsFirstOpenItemElseItsFirst) {
    // An empty list has no row to open on, while one with every item done opens on its first.
    EXPECT_EQ(opening_row({}), std::nullopt);
    EXPECT_EQ(opening_row({{true, "a"}, {true, "b"}}), 0u);
    EXPECT_EQ(opening_row({{true, "a"}, {false, "b"}, {false, "c"}}), 1u);
    EXPECT_EQ(opening_row({{false, "a"}, {true, "b"}}), 0u);
}

}  // namespace
