/*
 * Checks the mapping between note names and file name stems in both directions, with fixed tables
 * for the known hard cases and random names for their combinations. to_filename escapes what a
 * Windows file name cannot hold, and from_filename must undo that exactly. It must also accept
 * stems that to_filename would not produce. The last test covers the name of an exported directory
 * and the choice of a note's extension, which are decided apart from the escaping.
 */
#include "exchange/filenames.h"

#include "fake_tree.h"
#include "text/unicode.h"
#include "text/whitespace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pagewell::exchange {
namespace {

TEST(ExchangeFilenames, NamesBecomeStemsThatReadBackExactly) {
    struct Case {
        std::string name;
        std::string stem;
    };
    // An escape is "%" and two uppercase hex digits, and "%" itself is escaped so that a literal
    // "%2F" survives as "%252F". A dot is escaped only at the start or end: "..." becomes
    // "%2E.%2E". A device name counts up to the first dot, ignoring blanks before it, and loses
    // its first letter to an escape, so "Lpt1 .draft" changes while "com10" does not.
    const Case cases[] = {
        {"a/b", "a%2Fb"},
        {"x:y?", "x%3Ay%3F"},
        {"\\ / : * ? \" < > |", "%5C %2F %3A %2A %3F %22 %3C %3E %7C"},
        {"100% <done>", "100%25 %3Cdone%3E"},
        {"a%2Fb", "a%252Fb"},
        {"tab\there", "tab%09here"},
        {std::string("\x01nul\x1f") + "end", "%01nul%1Fend"},
        {"line\nbreak", "line%0Abreak"},
        {"Notes.", "Notes%2E"},
        {"...", "%2E.%2E"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {".hidden", "%2Ehidden"},
        {".config.d", "%2Econfig.d"},
        {"a b .", "a b %2E"},
        {"CON", "%43ON"},
        {"con.txt", "%63on.txt"},
        {"Lpt1 .draft", "%4Cpt1 .draft"},
        {"aux..", "%61ux.%2E"},
        {"nul.", "nul%2E"},
        {"com9", "%63om9"},
        {"PRN.a.b", "%50RN.a.b"},
        {"COM\u00b9", "%43OM\u00b9"},
        {"lpt\u00b2.txt", "%6Cpt\u00b2.txt"},
        {"Com\u00b3 .x", "%43om\u00b3 .x"},
        {"COM\u2074", "COM\u2074"},
        {"COM0", "%43OM0"},
        {"lpt0.txt", "%6Cpt0.txt"},
        {"CONIN$", "%43ONIN$"},
        {"conout$.log", "%63onout$.log"},
        {"CON\u00a0.txt", "CON\u00a0.txt"},  // Windows drops only blanks and dots at the end
        {"com10", "com10"},
        {"CONSOLE", "CONSOLE"},
        {"Stra\u00dfe", "Stra\u00dfe"},
        {"caf\u00e9", "caf\u00e9"},
        {"Plan (2)", "Plan (2)"},
        {"a.txt", "a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_filename(c.name), c.stem) << c.name;
        EXPECT_EQ(from_filename(c.stem), c.name) << c.stem;
    }
    // The one name that does not come back: an empty name gets a placeholder, which then reads as
    // an ordinary name.
    EXPECT_EQ(to_filename(""), "Untitled");
    EXPECT_EQ(from_filename("Untitled"), "Untitled");
}

TEST(ExchangeFilenames, ReadsNamesMadeByOtherPrograms) {
    struct Case {
        std::string stem;
        std::string name;
    };
    // Lowercase digits are accepted, and a "%" without two hex digits after it stays as it is, as
    // in "50% off". Neighbouring escapes are joined before decoding, so "%C3%A9" gives one letter,
    // while a lone "%E9" is not valid UTF-8 and becomes the replacement character.
    const Case cases[] = {
        {"%41", "A"},
        {"a%2fb", "a/b"},
        {"50% off", "50% off"},
        {"%E9", "\uFFFD"},
        {"%E9%80", "\uFFFD"},                    // one broken sequence, one replacement
        {"%C3\u00e9%A9", "\uFFFD\u00e9\uFFFD"},  // each ASCII stretch is decoded on its own
        {"%C3%A9t%C3%A9", "\u00e9t\u00e9"},
        {"%20 padded%09", "padded"},  // white space made by escapes is trimmed too
        {"", "Untitled"},
        {"%20", "Untitled"},
    };
    for (const Case& c : cases) EXPECT_EQ(from_filename(c.stem), c.name) << c.stem;
}

// Names built from the characters the mapping treats specially; every one the store can hold
// (not empty, nothing to trim) must come back unchanged from a stem Windows accepts.
TEST(ExchangeFilenames, RoundTripHoldsForHazardousNames) {
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the "C" of "CON" is one.
    const std::u32string alphabet = U"%./\\: \t?*\"<>|\x7f" U"CONPRAUXLMT129cona" U"\u00e9\u00df\u3000\u00a0\U0001F600\u00b9\u00b3";
    // The fixed seed gives the same names on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(20240301);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 8);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        std::u32string name;
        for (int n = length(random); n > 0; --n) name.push_back(alphabet[pick(random)]);
        const std::string utf8 = text::to_utf8(name);
        // Names with white space at either end are skipped, since from_filename trims and could
        // not return them.
        if (text::strip(utf8) != utf8) continue;
        ++checked;
        const std::string stem = to_filename(utf8);
        ASSERT_EQ(from_filename(stem), utf8) << stem;
        // The length is given because the set ends in a NUL, which would otherwise end the string
        // early and go unchecked.
        ASSERT_EQ(stem.find_first_of(std::string("\\/:*?\"<>|\t\0", 11)), std::string::npos) << stem;
        ASSERT_NE(stem.back(), '.') << stem;
        ASSERT_NE(stem.front(), '.') << stem;
        ASSERT_NE(stem.back(), ' ') << stem;
    }
    // Guards against a filter that skips nearly every name and lets the test pass without checking
    // much.
    EXPECT_GT(checked, 1000);
}

TEST(ExchangeFilenames, ExportNameAndNoteSuffix) {
    pw_test::FakeTree fake;
    const std::int64_t work = fake.add_category("a/b", 1);
    const DirectoryTree tree = fake.tree();
    EXPECT_EQ(export_name(tree, 1), "Pagewell");  // not the stored "root"
    EXPECT_EQ(export_name(tree, work), "a/b");    // a name, not yet a stem
    EXPECT_THROW(export_name(tree, 99), std::runtime_error);

    store::Note note;
    // The extension depends on the kind alone, so a name that already ends in ".txt" still gets
    // one, and an unknown kind is treated as text.
    note.name = "a.txt";
    EXPECT_EQ(note_file_extension(note), ".txt");
    note.kind = store::CHECKLIST;
    EXPECT_EQ(note_file_extension(note), ".md");
    note.kind = "something else";
    EXPECT_EQ(note_file_extension(note), ".txt");
}

}  // namespace
}  // namespace pagewell::exchange
