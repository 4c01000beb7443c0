/*
 * Feeds lists of archive member names to plan_extraction() and checks the plan it returns, without
 * writing a file. A plan holds one entry per name, with the cleaned path parts, an optional
 * failure and whether the member counts, plus the number of counted files and an optional clash
 * between two members. A failure concerns a single member, while a clash is one message for the
 * whole plan. Most tests go through plan_of(), and the last compares name_key() directly, the key
 * under which two names are the same on a given file system.
 */
#include "archive/extraction_plan.h"

#include "text/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pagewell::archive::ExtractionPlan;
using pagewell::archive::name_key;
using pagewell::archive::FileSystem;
using pagewell::archive::plan_extraction;
using Names = std::vector<std::string>;
using Unsafe = std::vector<std::optional<std::string>>;

namespace {

// Puts the target before the unsafe reasons, so that tests can leave out either or both. With an
// empty `unsafe`, no member is given a reason to fail.
ExtractionPlan plan_of(const Names& names, FileSystem target = FileSystem::posix, const Unsafe& unsafe = {}) {
    return plan_extraction(names, unsafe, target);
}

// The separator goes between parts and not after the last: {"a", "b"} with "./" gives "a./b". An
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i)
        path += (i > 0 ? separator : "") + parts[i];
    return path;
}

}  // namespace

// The table shows that hiding is judged by the first cleaned part: ".git/config" does not count,
// "sub/.keep" does, and "../x." does too, since it cleans to "x". A name that cleans to nothing is
// a failure, unless it ends in a slash and so is merely a folder, as "../" is.
TEST(ExtractionPlanTest, EachMemberGetsItsPathItsFailureAndWhetherItCounts) {
    struct Case {
        std::string name;
        std::vector<std::string> parts;
        std::string failure;  // empty: none
        bool counts;
    };
    const std::vector<Case> cases = {
        {"Pagewell", {"Pagewell"}, "", true},
        {"sounds/new.wav", {"sounds", "new.wav"}, "", true},
        {"../x.", {"x"}, "", true},
        {"sub/.keep", {"sub", ".keep"}, "", true},
        {".settings", {".settings"}, "", false},
        {".git/config", {".git", "config"}, "", false},
        {". x", {". x"}, "", false},
        {"sub/", {"sub"}, "", false},
        {"./", {}, "", false},
        {"../", {}, "", false},
        {"", {}, "Cannot extract '': its name holds no file name", false},
        {"..", {}, "Cannot extract '..': its name holds no file name", false},
        {"...", {}, "Cannot extract '...': its name holds no file name", false},
        {"../..", {}, "Cannot extract '../..': its name holds no file name", false},
        {"C:", {}, "Cannot extract 'C:': its name holds no file name", false},
        {". . .", {}, "Cannot extract '. . .': its name holds no file name", false},
        {"\\\\server\\share", {}, "Cannot extract '\\\\\\\\server\\\\share': its name holds no file name", false},
        {"shared", {"shared"}, "Cannot extract 'shared': its data overlaps another member's", false},
    };
    Names names;
    Unsafe unsafe;
    for (const Case& c : cases) {
        names.push_back(c.name);
        // The caller's reason is passed by position, so `unsafe` must stay in step with `names`.
        // The plan puts the reason after "Cannot extract 'shared': ", keeps the parts and does not
        // count the member.
        unsafe.push_back(c.name == "shared" ? std::optional<std::string>("its data overlaps another member's")
                                            : std::nullopt);
    }
    const ExtractionPlan plan = plan_of(names, FileSystem::posix, unsafe);
    // The loop below pairs members with cases by index, so a plan of another length must end the
    // test here.
    ASSERT_EQ(plan.members.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(plan.members[i].parts, cases[i].parts);
        EXPECT_EQ(plan.members[i].failure.value_or(""), cases[i].failure);
        EXPECT_EQ(plan.members[i].counts, cases[i].counts);
    }
    // The four are Pagewell, sounds/new.wav, x and sub/.keep.
    EXPECT_EQ(plan.files, 4u);
    EXPECT_FALSE(plan.clash);

    // Nothing that counts: folders and hidden names only.
    for (const Names& none : {Names{}, Names{".settings"}, Names{"./"}, Names{"../"}, Names{"sub/", ".x/y"}})
        EXPECT_EQ(plan_of(none).files, 0u) << joined(none, ", ");
}

// A name too long for the file system, or one Windows does not take, fails its member wherever it
// stands in the path; the installer would fail to write it.
TEST(ExtractionPlanTest, NamesTheFileSystemDoesNotTakeFailTheirMember) {
    // 127 of them make 508 bytes but 254 UTF-16 units, so the name is too long for POSIX and still
    // fits on Windows. One more gives 256 units, which is too long for both.
    std::string emoji;  // U+1F600: 4 bytes, 2 UTF-16 units
    for (int i = 0; i < 127; ++i)
        emoji += "\U0001F600";
    struct Case {
        std::string name;
        bool fails_on_posix;
        bool fails_on_windows;
    };
    // The limit is 255 for a single part, not for the whole path, counted in bytes on POSIX and in
    // UTF-16 units on Windows. The 128 letters of two bytes each make 256 bytes but 128 units, so
    // they fail on POSIX alone. Control characters below 0x20 fail on Windows alone, and 0x7f
    // passes on both.
    const Case cases[] = {
        {std::string(255, 'a'), false, false},
        {std::string(256, 'a'), true, true},
        {"dir/" + std::string(256, 'a') + "/x", true, true},
        {std::string(256, 'a') + "/", true, true},
        {std::string(255, 'a') + ". . .", false, false},  // the rule drops what trails
        {[] { std::string s; for (int i = 0; i < 128; ++i) s += "\u00e9"; return s; }(), true, false},
        {emoji, true, false},
        {emoji + "\U0001F600", true, true},
        {"a\x01" "b", false, true},
        {"tab\tname.txt", false, true},
        {"dir\x1f/x", false, true},
        {"del\x7f.txt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const FileSystem target : {FileSystem::posix, FileSystem::windows}) {
            // The harmless first member shows that a bad name fails its own member and leaves its
            // neighbour alone.
            const ExtractionPlan plan = plan_of({"Pagewell", c.name}, target);
            const bool fails = target == FileSystem::windows ? c.fails_on_windows : c.fails_on_posix;
            EXPECT_EQ(plan.members[1].failure.has_value(), fails) << plan.members[1].failure.value_or("");
            EXPECT_FALSE(plan.members[0].failure);
        }
    }
    // The message shows the control character as an escape, so it can be printed as it is.
    EXPECT_EQ(plan_of({"a\x01" "b"}, FileSystem::windows).members[0].failure.value_or(""),
              "Cannot extract 'a\\x01b': the name 'a\\x01b' holds a control character, which Windows does not allow");
    // "Cannot extract 'd/" is 18 characters long, so the first 28 take in ten of the x's. The rest
    // of the message is left unchecked.
    EXPECT_EQ(plan_of({"d/" + std::string(300, 'x')}).members[0].failure.value_or("").substr(0, 28),
              "Cannot extract 'd/xxxxxxxxxx");
}

// The later member is the one that cannot be extracted, whether it is the file or needs the
// folder, and the wording differs between the two. Members are quoted as the archive writes them,
// paths as cleaned: "x." is reported as the file at path 'x'.
TEST(ExtractionPlanTest, AClashNamesTheLaterMemberAndTheEarlierOne) {
    struct Case {
        Names names;
        std::string clash;
    };
    // Where several members are involved, the earliest clash is reported: in the last case "x/y"
    // clashes too, but "a/b/c/d" comes before it. With "a/b/c", "a/b/" and "a/b", the message
    // names "a/b/c", the first member that needed the folder.
    const Case cases[] = {
        {{"x", "x/y"}, "Cannot extract 'x/y': its folder 'x' is the file 'x' of the same archive"},
        {{"x/y", "x"}, "Cannot extract 'x': its path 'x' is a folder of 'x/y' in the same archive"},
        {{"x.", "x/y"}, "Cannot extract 'x/y': its folder 'x' is the file 'x.' of the same archive"},
        {{"Pagewell", "Pagewell/readme.txt"},
         "Cannot extract 'Pagewell/readme.txt': its folder 'Pagewell' is the file 'Pagewell' of the same archive"},
        {{"a/b/c", "a/b/", "a/b"}, "Cannot extract 'a/b': its path 'a/b' is a folder of 'a/b/c' in the same archive"},
        // The installer's rule renames a device name; the result may meet another member's path.
        {{"con", "_con/x"}, "Cannot extract '_con/x': its folder '_con' is the file 'con' of the same archive"},
        {{"a/b", "ok", "a/b/c/d", "x", "x/y"},
         "Cannot extract 'a/b/c/d': its folder 'a/b' is the file 'a/b' of the same archive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_of(c.names).clash.value_or("none"), c.clash) << joined(c.names, ", ");
}

// Every way of writing one path that the installer's rule or the target's file system take for
// the same, in both roles and both orders, against a member that needs the path as the other kind.
TEST(ExtractionPlanTest, AFileAndAFolderOfOneNameClashHoweverTheyAreWritten) {
    // `upper` need not be upper case. It has the case of each letter swapped, so that "Über"
    // becomes "üBER" and folding is tested in both directions, beyond ASCII too.
    struct PathCase {
        std::vector<std::string> parts;
        std::vector<std::string> upper;  // the same letters in the other case
    };
    const PathCase paths[] = {
        {{"a"}, {"A"}},
        {{"Pagewell"}, {"PAGEWELL"}},
        {{"sub", "x"}, {"SUB", "X"}},
        {{"d1", "d2", "d3"}, {"D1", "D2", "D3"}},
        {{"Über", "noté"}, {"üBER", "NOTÉ"}},
        {{"Σίσυφος"}, {"ΣΊΣΥΦΟΣ"}},
    };
    // A way of writing the path, and what a file system that compares names byte for byte sees.
    struct Spelling {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        std::string (*write)(const PathCase&);
        bool upper_on_posix;  // POSIX sees the other case; otherwise the parts as they are
    };
    // Except for the case of letters, the spellings must all clean to the same parts. For {"sub",
    // "x"}, "trailing dots" writes "sub./x." and "parent and drive" writes "C:/../sub/x", and both
    // become sub/x.
    const Spelling spellings[] = {
        {"plain", [](const PathCase& p) { return joined(p.parts, "/"); }, false},
        {"backslashes", [](const PathCase& p) { return joined(p.parts, "\\"); }, false},
        {"dot parts", [](const PathCase& p) { return "./" + joined(p.parts, "/./"); }, false},
        {"parent and drive", [](const PathCase& p) { return "C:/../" + joined(p.parts, "/"); }, false},
        {"trailing dots", [](const PathCase& p) { return joined(p.parts, "./") + "."; }, false},
        {"trailing blanks and dots", [](const PathCase& p) { return joined(p.parts, " ./") + ". "; }, false},
        {"other case", [](const PathCase& p) { return joined(p.upper, "/"); }, true},
        {"other case, backslashes", [](const PathCase& p) { return joined(p.upper, "\\") + "."; }, true},
    };
    // The member that needs the path as a folder, written after its spelling of the path.
    const char* const folder_roles[] = {"/child.txt", "/", "/deeper/child.txt", "\\"};

    // Counts the clashes that were expected and found, for the check after the loops.
    int clashes = 0;
    for (const PathCase& path : paths) {
        for (const Spelling& file_spelling : spellings) {
            for (const Spelling& folder_spelling : spellings) {
                for (const char* role : folder_roles) {
                    const std::string file = file_spelling.write(path);
                    const std::string folder = folder_spelling.write(path) + role;
                    for (const FileSystem target : {FileSystem::posix, FileSystem::windows}) {
                        // Windows ignores case, so any two spellings meet there. On POSIX they
                        // meet when both use the same case: the file "a" and the folder "A/" can
                        // stand side by side.
                        const bool expected = target == FileSystem::windows ||
                                              file_spelling.upper_on_posix == folder_spelling.upper_on_posix;
                        // Both orders are tried because the plan finds the clash differently:
                        // either a folder is needed where a file already is, or a file comes where
                        // a folder already is.
                        for (const Names& names : {Names{file, folder}, Names{folder, file}}) {
                            SCOPED_TRACE(names[0] + " then " + names[1] +
                                         (target == FileSystem::windows ? " on Windows" : " on POSIX"));
                            const ExtractionPlan plan = plan_of(names, target);
                            // An ASSERT, since the lines below dereference plan.clash.
                            ASSERT_EQ(plan.clash.has_value(), expected);
                            if (expected) {
                                ++clashes;
                                // In both orders the second name must be the one blamed. Going
                                // through quoted_literal() makes the expected text match for
                                // spellings with backslashes, which are doubled in the message.
                                const std::string start =
                                    "Cannot extract " + pagewell::text::quoted_literal(names[1]) + ": ";
                                EXPECT_EQ(plan.clash->rfind(start, 0), 0u) << *plan.clash;
                            }
                        }
                    }
                }
            }
        }
    }
    // Guards against loops that pass because they expect nothing. The tables give 3072 clashes on
    // Windows and 1920 on POSIX, 4992 in all, so the bound leaves room for changing them.
    EXPECT_GT(clashes, 1000);

    // What is never a clash: one file twice, one folder twice, and names that only look alike.
    const Names apart[] = {
        {"x", "X"},           {"x", "x"},       {"sub/", "SUB/x"},   {"x/", "x/"},        {"a.txt", "a/child"},
        {"a b", "a/b"},       {"ab", "a/b"},    {"a", "a_/b"},       {"a:b", "a/b"},      {"ß", "SS/x"},
        {"i", "\u0130/x"},    {"x/y", "x/y"},   {"con/x", "con.txt"}, {"sub/x", "sub/y/z"},
    };
    // A repeated file is no clash even where Windows makes the two names one, as with "x" and "X":
    // a clash takes a file and a folder at one path. "ß" and "SS/x" stay apart because folding
    // does not turn one letter into two.
    for (const Names& names : apart) {
        SCOPED_TRACE(names[0] + " and " + names[1]);
        EXPECT_FALSE(plan_of(names, FileSystem::windows).clash) << plan_of(names, FileSystem::windows).clash.value_or("");
        EXPECT_FALSE(plan_of(names, FileSystem::posix).clash);
    }
    // Folders that differ only in case are one folder on Windows and two elsewhere; neither clashes.
    EXPECT_FALSE(plan_of({"Sub/a", "sub/b", "SUB/"}, FileSystem::windows).clash);
}

// The key decides which paths meet, so joining too much would report false clashes and joining too
// little would miss real ones.
TEST(ExtractionPlanTest, WindowsNameKeysJoinWhatWindowsJoins) {
    struct Case {
        const char* a;
        const char* b;
        bool same_on_windows;
    };
    // Case is folded one character to one character: both small sigmas match the capital, while
    // "ß" and the "ﬃ" ligature do not match their longer capital forms. Blanks and dots are
    // dropped at the end of a name, so "x . ." equals "x", but a leading or inner dot stays.
    const Case cases[] = {
        {"Readme.TXT", "readme.txt", true},   {"Über", "üBER", true},      {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"σας", "ΣΑΣ", true},                 {"x.", "x", true},           {"x . .", "x", true},
        {"x ", "x", true},                    {"Straße", "STRASSE", false}, {"i", "\u0130", false},
        {"a", "b", false},                    {".x", "x", false},          {"x.y", "xy", false},
        {"ÿ", "Ÿ", true},                     {"ǅ", "ǆ", true},             {"ﬃ", "FFI", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(name_key(c.a, FileSystem::windows) == name_key(c.b, FileSystem::windows), c.same_on_windows);
        // On POSIX two keys are equal exactly when the names are the same bytes, so even "x." and
        // "x" differ. Plans still treat those two as one path there, because the parts are cleaned
        // of trailing dots separately from the key.
        EXPECT_EQ(name_key(c.a, FileSystem::posix) == name_key(c.b, FileSystem::posix), std::string(c.a) == c.b);
    }
}
