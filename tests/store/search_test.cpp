/*
 * Tests note search at two levels. The preview tests call the text functions directly and compare
 * whole strings, so window position, dots and white space are all pinned down. The Search fixture
 * opens a store file, adds directories and notes through plain INSERT statements, and checks which
 * notes search_notes returns, in what order and with which folder path.
 */
#include "store/database.h"
#include "store/preview.h"
#include "store/records.h"
#include "store/schema.h"
#include "store/search.h"
#include "store_fixture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

using pw_store_test::StoreTest;

// Repeats a piece, not a byte: fifty times a two-byte character gives fifty code points, which is
// the unit the previews count in.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// --- preview -----------------------------------------------------------------------------------

// 200 characters without white space, so that windows are cut exactly where the arithmetic says;
// the 10-character match sits at `at`, in capitals to show that case is ignored.
std::string long_line_with_match_at(std::size_t at) {
    // One character is added per turn, so i follows the length and the alphabet cycles. The match
    // replaces ten characters, so the line stays at 200 as long as `at` is no more than 190.
    std::string line;
    for (std::size_t i = 0; line.size() < 200; ++i) line += static_cast<char>('a' + i % 26);
    return line.replace(at, 10, "NEEDLE1234");
}

struct PreviewCase {
    const char* what;
    std::string name;
    std::string content;
    std::string query;
    std::string expected;
};

// A window holds 90 code points with the match in the middle. A 10-character match at 100 leaves
// 40 on each side, so the window runs from 60 to 150. At 5 it is held at the start; at 185 it
// slides back to 110 so that it still shows 90. Dots mark the cut sides and come on top of the 90.
TEST(SearchPreview, WindowsAroundTheFirstMatch) {
    const std::string early = long_line_with_match_at(5);
    const std::string middle = long_line_with_match_at(100);
    const std::string late = long_line_with_match_at(185);
    // Eight pieces of ten plus ten more make exactly the limit, so one further character is what
    // forces a cut.
    const std::string ninety = repeat("abcdefghi ", 8) + "123456789x";  // 90 characters
    const std::string i_dot = "\u0130";                                // lowers to two code points

    // Without a match the dots count towards the limit: 87 characters are kept, and a blank left
    // at the cut is dropped. A match found in the name alone shows the name, as does empty
    // content. A query of 95 characters fills the whole window, so 90 of its own characters are
    // shown.
    const PreviewCase cases[] = {
        {"near the start", "Note", early, "needle1234", early.substr(0, 90) + "..."},
        {"in the middle", "Note", middle, "needle1234", "..." + middle.substr(60, 90) + "..."},
        {"near the end", "Note", late, "needle1234", "..." + late.substr(110)},
        {"no match: cut, white space before the dots dropped", "Note", repeat("ab ", 70), "zz",
         repeat("ab ", 28) + "ab..."},
        {"exactly 90 characters with a match", "Note", ninety, "123", ninety},
        {"exactly 90 characters without a match", "Note", ninety, "zz", ninety},
        {"91 characters without a match", "Note", ninety + "y", "zz", ninety.substr(0, 87) + "..."},
        {"match only in the name", "Budget  needle\tplan", repeat("filler ", 20), "NEEDLE", "Budget needle plan"},
        {"no content: the name", "Meeting\nnotes", "", "zz", "Meeting notes"},
        {"nothing at all", "", "", "x", ""},
        {"white space collapsed before matching", "Note", "alpha\n\n  beta gamma", "alpha beta",
         "alpha beta gamma"},
        {"a query with two blanks never matches", "Note", "alpha beta", "alpha  beta", "alpha beta"},
        {"query trimmed", "Note", "alpha beta", "  beta\t", "alpha beta"},
        {"empty query: the shortened text", "Note", repeat("x", 100), "   ", repeat("x", 87) + "..."},
        {"query longer than the window", "Note", repeat("x", 50) + repeat("Q", 95) + repeat("y", 55),
         repeat("q", 95), "..." + repeat("Q", 90) + "..."},
        // "İ" lowers to two code points, so the lowered position lies past the end of the line.
        {"lowered text longer: short line", "Note", repeat(i_dot, 50) + "x", "X", repeat(i_dot, 50) + "x"},
        {"lowered text longer: long line", "Note", repeat(i_dot, 100) + " needle", "needle",
         "..." + repeat(i_dot, 83) + " needle"},
        {"lowered text longer: match at the very end", "Note", repeat(i_dot, 200) + "z", "z",
         "..." + repeat(i_dot, 89) + "z"},
    };
    for (const PreviewCase& c : cases) {
        EXPECT_EQ(make_search_preview(c.name, c.content, c.query), c.expected) << c.what;
    }
}

// Matches are found in lowered text, but the window must be cut from the original. In the first
// case 200 characters lower to 400 code points, so an unmapped position would point far to the
// right of "target". Mapped back, the six characters leave 42 on each side: 41 letters and a
// blank.
TEST(SearchPreview, HoldsTheMatchWhereLoweringChangesTheText) {
    // Under the full lower-case mapping "İ" (U+0130) becomes two code points, the only character
    // that changes length; a capital sigma lowers by its place in the word.
    const std::string i_dot = "\u0130";
    const std::string e_acute = "\u00e9";
    const std::string dot_above = "\u0307";
    // In the third case the query equals the second half of a lowered character, so the match
    // counts as that whole character: 44 before it and 45 after. In the last, the capital sigma
    // ends its word and lowers to the final form that the query uses.
    const PreviewCase cases[] = {
        {"lengthened text before the match", "Note", repeat(i_dot, 200) + " target " + repeat(e_acute, 200), "target",
         "..." + repeat(i_dot, 41) + " target " + repeat(e_acute, 41) + "..."},
        {"lengthened text before and inside the match", "Note",
         repeat(i_dot, 120) + " " + i_dot + "stanbul " + repeat("x", 100), i_dot + "STANBUL",
         "..." + repeat(i_dot, 40) + " " + i_dot + "stanbul " + repeat("x", 40) + "..."},
        {"match that starts inside a lengthened character", "Note", repeat("x", 100) + i_dot + repeat("y", 100),
         dot_above, "..." + repeat("x", 44) + i_dot + repeat("y", 45) + "..."},
        {"lengthened name when only the name holds the query", repeat(i_dot, 150) + " plan " + repeat("z", 100),
         "nothing here", "plan", "..." + repeat(i_dot, 42) + " plan " + repeat("z", 42) + "..."},
        {"final sigma", "Note", repeat("x", 100) + " \u039f\u0394\u039f\u03a3 " + repeat("y", 100),
         "\u03bf\u03b4\u03bf\u03c2",
         "..." + repeat("x", 42) + " \u039f\u0394\u039f\u03a3 " + repeat("y", 42) + "..."},
    };
    for (const PreviewCase& c : cases) {
        EXPECT_EQ(make_search_preview(c.name, c.content, c.query), c.expected) << c.what;
    }
}

TEST(SearchPreview, ShorteningCountsCodePoints) {
    // Four characters here take eight bytes, so counting bytes would cut the text. With a fifth,
    // one character and three dots fill the limit of 4; a limit of 3 or less leaves no room for
    // text beside dots, so the text is simply cut.
    EXPECT_EQ(_truncate_preview("\u00e4\u00f6\u00fc\u00df", 4), "\u00e4\u00f6\u00fc\u00df");
    EXPECT_EQ(_truncate_preview("\u00e4\u00f6\u00fc\u00df\u00e9", 4), "\u00e4...");
    EXPECT_EQ(_truncate_preview("abcdef", 3), "abc");
    EXPECT_EQ(_truncate_preview("abcdef", 0), "");
    // A window of 20 around one character leaves 19 to share: 9 before and 10 after.
    EXPECT_EQ(make_search_preview("Note", repeat("\u00e9", 40) + "x" + repeat("\u00e9", 100), "X", 20),
              "..." + repeat("\u00e9", 9) + "x" + repeat("\u00e9", 10) + "...");
}

// --- search_notes ------------------------------------------------------------------------------

class Search : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }

    // Returns the new row's id, so calls can be chained to build a nested tree.
    std::int64_t add_dir(const std::string& name, std::int64_t parent) {
        return database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {name, parent});
    }
    // By default the content is an empty string; passing std::nullopt stores NULL, which search
    // has to cope with as well.
    std::int64_t add_note(const std::string& name, std::int64_t parent = ROOT_CATEGORY_ID,
                      std::optional<std::string> content = std::string()) {
        return database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES (?, ?, ?))",
                                 {content, name, parent});
    }
    // Keeps the order of the results, so comparing the names also checks the sorting.
    static std::vector<std::string> names(const std::vector<SearchResult>& results) {
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(r.note_name);
        return out;
    }
};

TEST_F(Search, EscapesBackslashFirstThenPercentAndUnderscore) {
    // If the percent sign were escaped first, its new backslash would then be doubled, leaving a
    // literal backslash followed by a live wildcard.
    EXPECT_EQ(_escape_like(R"(50%_a\b\%)"), R"(50\%\_a\\b\\\%)");
}

// The names come in pairs in which one would match by accident if a wildcard stayed active: "0% s"
// would also find "1000 sure", and "a_b" would also find "axb".
TEST_F(Search, WildcardsAndBackslashInTheQueryMatchLiterally) {
    for (const char* name : {"100% sure", "1000 sure", "a_b", "axb", R"(back\slash)", "backslash", R"(\%)"})
        add_note(name);
    const struct {
        const char* query;
        std::vector<std::string> found;
    } cases[] = {
        {"%", {"100% sure", R"(\%)"}},
        {"0% s", {"100% sure"}},
        {"_", {"a_b"}},
        {"a_b", {"a_b"}},
        {R"(\)", {R"(\%)", R"(back\slash)"}},
        {R"(\s)", {R"(back\slash)"}},
        {R"(\%)", {R"(\%)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(search_notes(c.query)), c.found) << c.query;
}

TEST_F(Search, FindsNamesAndContentIgnoringAsciiCaseInNameOrder) {
    const auto work = add_dir("Work", ROOT_CATEGORY_ID);
    const auto sub = add_dir("Sub", work);
    // The three spellings of "plan" are added in an order other than the expected one, so ties
    // between names that differ in case cannot be settled by insertion order.
    const auto plan_upper = add_note("PLAN", work);
    add_note("Work plan", sub);
    add_note("plan", sub, std::nullopt);
    add_note("Plan", ROOT_CATEGORY_ID);
    add_note("Budget", work, "three plans\nfor the year");
    add_note("Other", work, "nothing here");

    const auto results = search_notes("  Plan ");
    EXPECT_EQ(names(results), (std::vector<std::string>{"Budget", "PLAN", "Plan", "plan", "Work plan"}));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].preview, "three plans for the year");
    // The root appears in paths as "Pagewell".
    EXPECT_EQ(results[0].folder_path, "Pagewell / Work");
    // This note has empty content, so its preview falls back to the name.
    EXPECT_EQ(results[1], (SearchResult{plan_upper, "PLAN", work, "Pagewell / Work", "PLAN"}));
    EXPECT_EQ(results[2].folder_path, "Pagewell");
    EXPECT_EQ(results[2].category_id, ROOT_CATEGORY_ID);
    EXPECT_EQ(results[4].folder_path, "Pagewell / Work / Sub");

    // SQLite folds only A-Z: a capital outside ASCII is found by neither of its forms.
    add_note("\u00dcber", work);
    add_note("\u00fcber uns", work);
    // The query is lowered in full before it reaches SQLite, so both spellings search for the
    // small letter. The stored capital is left as it is by SQLite and does not match.
    EXPECT_EQ(names(search_notes("\u00dcBER")), (std::vector<std::string>{"\u00fcber uns"}));
    EXPECT_EQ(names(search_notes("\u00fcber")), (std::vector<std::string>{"\u00fcber uns"}));
}

TEST_F(Search, ReturnsTheFirstHundredInNameOrder) {
    // 101 matches inserted out of order.
    std::vector<std::string> all;
    // 37 and 101 share no factor, so the products visit each number from 0 to 100 once, beginning
    // 0, 37, 74, 10. Three digits make text order equal to number order.
    for (int i = 0; i < 101; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Hit %03d", (i * 37) % 101);
        add_note(name);
        all.push_back(name);
    }
    add_note("Miss");
    std::sort(all.begin(), all.end());
    // Drops "Hit 100", the last in order. It is missing from the results only if sorting comes
    // before the limit.
    all.pop_back();

    EXPECT_EQ(names(search_notes("hit")), all);
    EXPECT_EQ(search_notes("hit", 3).size(), 3u);
}

TEST_F(Search, ABlankQueryReadsNothing) {
    // Pointed at a file that cannot be opened, any statement would fail.
    database().init(platform::path_to_utf8(dir / "missing" / "db.dat"), database_pragmas());
    // The ideographic space U+3000 counts as white space too, so this query is blank after
    // trimming.
    EXPECT_TRUE(search_notes(" \t\u3000").empty());
    EXPECT_TRUE(search_notes("").empty());
    // Confirms the setup: a query with text does reach the database and fails, so the empty
    // results above came without a read.
    EXPECT_THROW(search_notes("x"), DatabaseError);
}

}  // namespace
}  // namespace pagewell::store
