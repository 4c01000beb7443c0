/*
 * Checks the text record that a cut or copy leaves on the clipboard: how it is written, which
 * texts are read back, and when it counts as belonging to the open database. Writing has one exact
 * form, while reading accepts other spacing and member order but refuses a wrong type, value or
 * member. Only a record that passes this reading and names the same database path is used for
 * pasting records.
 */
#include "app/clipboard_record.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pagewell::app {
namespace {

TEST(ClipRecord, BytesArePureAsciiJsonInTheFixedMemberOrder) {
    // The path mixes a backslash, a letter within 16 bits and an emoji beyond them, so each kind
    // of escape occurs: U+1F4DD has to be written as the surrogate pair d83d dcdd.
    const ClipRecord record{"C:\\Users\\J\u00fcrgen\\Notes \U0001F4DD\\db.dat", "cut", "notes", {4, 9}};
    const std::string bytes = clip_record_bytes(record);
    EXPECT_EQ(bytes, R"({"db": "C:\\Users\\J\u00fcrgen\\Notes \ud83d\udcdd\\db.dat", "op": "cut", "kind": "notes", "ids": [4, 9]})");
    EXPECT_EQ(parse_clip_record(bytes), record);
    // Some clipboards hand the data back padded with zeros.
    EXPECT_EQ(parse_clip_record(bytes + std::string(3, '\0')), record);
}

TEST(ClipRecord, AnythingButAFlatRecordOfTheFourMembersIsNoRecord) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry breaks one rule, so a failure points at that rule. The case without db still has
    // four members, so counting them is not enough, and 9223372036854775808 is one more than the
    // largest signed 64-bit number.
    const Case cases[] = {
        {"not JSON", "PageWell"},
        {"cut short", R"({"db": "d", "op": "cut", "kind": "notes", "ids": [4)"},
        {"an array", R"(["d", "cut", "notes", [4]])"},
        {"empty ids", R"({"db": "d", "op": "cut", "kind": "notes", "ids": []})"},
        {"ids not a list", R"({"db": "d", "op": "cut", "kind": "notes", "ids": 4})"},
        {"a text id", R"({"db": "d", "op": "cut", "kind": "notes", "ids": ["4"]})"},
        {"4.0", R"({"db": "d", "op": "cut", "kind": "notes", "ids": [4.0]})"},
        {"an id beyond 64 bits", R"({"db": "d", "op": "cut", "kind": "notes", "ids": [9223372036854775808]})"},
        {"a nested id", R"({"db": "d", "op": "cut", "kind": "notes", "ids": [[4]]})"},
        {"two ids for a directory", R"({"db": "d", "op": "copy", "kind": "category", "ids": [4, 9]})"},
        {"no db", R"({"op": "cut", "kind": "notes", "ids": [4], "x": 1})"},
        {"db not a text", R"({"db": {"path": "d"}, "op": "cut", "kind": "notes", "ids": [4]})"},
        {"another op", R"({"db": "d", "op": "move", "kind": "notes", "ids": [4]})"},
        {"another kind", R"({"db": "d", "op": "cut", "kind": "note", "ids": [4]})"},
        {"a fifth member", R"({"db": "d", "op": "cut", "kind": "notes", "ids": [4], "more": true})"},
        {"invalid UTF-8", "{\"db\": \"\xff\", \"op\": \"cut\", \"kind\": \"notes\", \"ids\": [4]}"},
        {"nothing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_clip_record(c.bytes), std::nullopt) << c.what;

    // What another writer may do differently and still be read: member order, spacing, escapes,
    // a negative id (it names no record, which the paste then reports).
    EXPECT_EQ(parse_clip_record(R"({"ids":[-1,7],"kind":"notes","op":"copy","db":"\u00dcber"})"),
              (ClipRecord{"\u00dcber", "copy", "notes", {-1, 7}}));
}

TEST(ClipRecord, OnlyARecordOfThisVeryDatabaseIsPastedAsRecords) {
    const std::string here = "/home/j\u00fcrgen/Pagewell/db-dev.dat";
    const std::string bytes = clip_record_bytes({here, "copy", "category", {3}});
    // The copy of a directory carries a single id; the same path, byte for byte, gives the whole
    // record back.
    EXPECT_EQ(record_of_database(bytes, here), (ClipRecord{here, "copy", "category", {3}}));
    EXPECT_EQ(record_of_database(bytes, "/home/J\u00fcrgen/Pagewell/db-dev.dat"), std::nullopt)
        << "another letter case is another database";
    EXPECT_EQ(record_of_database(bytes, "/home/j\u00fcrgen/Pagewell/db-test.dat"), std::nullopt);
    // The path matches here, so the refusal can only come from the id 2.5, which is not an
    // integer.
    EXPECT_EQ(record_of_database(R"({"db": "/x", "op": "cut", "kind": "notes", "ids": [2.5]})", "/x"), std::nullopt);
}

TEST(ClipRecord, TheFolderLiesInTheUsersTemporaryFolderPerEnvironment) {
    EXPECT_EQ(clipboard_folder("test"), platform::user_temp_dir() / "PageWell clipboard test");
    // Only the last part of the folder's name changes with the environment, which keeps the files
    // of two environments apart.
    EXPECT_EQ(clipboard_folder("main").filename(), "PageWell clipboard main");
}

}  // namespace
}  // namespace pagewell::app
