/*
 * Runs import_notes on real folders and zips built in the test's temp directory, then compares the
 * returned ImportResult with the tree and rows read back from the store and with the events heard.
 * Folders and zips share the rules for names and left-out files but differ in which directories
 * get made. Tests of failing imports count rows afterwards, because a source can break after its
 * first note was written.
 */
#include "support/scoped_time_zone.h"
#include "exchange/import.h"
#include "exchange/import_entries.h"
#include "import_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace pagewell::exchange {
namespace {

using pw_import_test::ImportTest;
using pw_import_test::write_zip;
using pw_import_test::ZipMember;
using Strings = std::vector<std::string>;

// Names starting with a dot are left out without being reported, whereas a file of another type is
// listed in skipped with its path from the source. A folder's directory is made even if nothing in
// it can be imported, as Empty and sub/deeper show. The count covers notes only: A, a (2), b, y
// and n make 5.
TEST_F(ImportTest, FolderInSortedDepthFirstOrderWithSkippedFiles) {
    file("Src/b.txt");
    file("Src/A.txt");
    file("Src/.hidden.txt");
    file("Src/a.md");
    file("Src/image.png");
    file("Src/sub/n.txt");
    file("Src/sub/deeper/file.pdf");
    file("Src/.git/x.txt");
    file("Src/Archive/y.md");
    folder("Src/Empty");
    const std::int64_t parent = add_category("Parent");

    const ImportResult result = import_notes(path("Src"), parent);

    EXPECT_EQ(result.category.name, "Src");
    EXPECT_EQ(result.category.parent_id, parent);
    EXPECT_EQ(result.count, 5);
    EXPECT_EQ(result.skipped, (Strings{"image.png", "sub/deeper/file.pdf"}));
    // "A.txt" comes before "a.md", which therefore gets the number.
    EXPECT_EQ(made_below(result.category.id),
              (Strings{"A", "a (2)", "b", "Archive/", "Archive/y", "Empty/", "sub/", "sub/n", "sub/deeper/"}));
    EXPECT_EQ(made_below(parent), (Strings{"Src/", "Src/A", "Src/a (2)", "Src/b", "Src/Archive/", "Src/Archive/y",
                                           "Src/Empty/", "Src/sub/", "Src/sub/n", "Src/sub/deeper/"}));
}

// Two directories are made here, Src and sub, yet category_created is heard once, for the top one.
// Both events come outside the transaction, so a handler finds either nothing of the import yet or
// all of it.
TEST_F(ImportTest, EventsBeforeAndAfterTheTransactionOnly) {
    file("Src/a.txt");
    file("Src/sub/b.md");
    const ImportResult result = import_notes(path("Src"), 1);

    ASSERT_EQ(event_names(), (Strings{"before_import", "category_created"}));
    EXPECT_FALSE(heard[0].in_transaction);
    EXPECT_EQ(heard[0].args.get<std::filesystem::path>("source"), path("Src"));
    EXPECT_EQ(heard[0].args.get<std::int64_t>("parent_id"), 1);
    EXPECT_FALSE(heard[1].in_transaction);
    EXPECT_EQ(heard[1].args.get<store::Category>("category").id, result.category.id);
}

TEST_F(ImportTest, TopDirectoryNames) {
    folder("Recipes");
    folder("my.notes");
    for (const char* zip : {"Notes.zip", "Archive.tar.ZIP", "bundle.dat"}) write_zip(path(zip), {ZipMember("a.txt")});
    folder("100%25 done");
    add_category("recipes");

    // The clash with "recipes" ignores case, so the first import already gets (2), and the next
    // finds both names taken.
    EXPECT_EQ(import_notes(path("Recipes"), 1).category.name, "Recipes (2)");
    EXPECT_EQ(import_notes(path("Recipes"), 1).category.name, "Recipes (3)");
    // A folder's dot belongs to its name and stays; a zip loses its last suffix, and just that
    // one.
    EXPECT_EQ(import_notes(path("my.notes"), 1).category.name, "my.notes");
    EXPECT_EQ(import_notes(path("Notes.zip"), 1).category.name, "Notes");
    EXPECT_EQ(import_notes(path("Archive.tar.ZIP"), 1).category.name, "Archive.tar");
    EXPECT_EQ(import_notes(path("bundle.dat"), 1).category.name, "bundle");  // a zip whatever its suffix
    EXPECT_EQ(import_notes(path("100%25 done"), 1).category.name, "100% done");
}

TEST_F(ImportTest, MissingOrUnreadableSourceFailsAndLeavesNothing) {
    file("old.zip", "not a zip at all");
    file("empty.zip", "");
    const std::int64_t categories = count_rows("category");

    for (const char* source : {"missing", "missing.zip", "old.zip", "empty.zip"}) {
        // heard collects over the whole test; without clearing it, the second source would show
        // two before_import events.
        heard.clear();
        EXPECT_THROW(import_notes(path(source), 1), std::runtime_error) << source;
        EXPECT_EQ(count_rows("category"), categories) << source;
        EXPECT_EQ(event_names(), Strings{"before_import"}) << source;
    }
}

TEST_F(ImportTest, ErrorOfAListenerBeforeTheImportStopsIt) {
    file("Src/a.txt");
    // The handler needs a name to stay registered through the call below. Its error reaches the
    // caller of import_notes, and the one category left is the root.
    store::ScopedHandler refuse(store::events::BEFORE_IMPORT,
                                [](const store::EventArgs&) { throw std::runtime_error("refused"); });
    EXPECT_THROW(import_notes(path("Src"), 1), std::runtime_error);
    EXPECT_EQ(count_rows("category"), 1);
}

TEST_F(ImportTest, ZipNamesSeparatorsAndLeftOutEntries) {
    // Entries with a path part that starts with a dot, which includes "." and "..", are left out
    // and not listed as skipped. The last name is split into two literals because its "e" would
    // otherwise be read as another hex digit.
    write_zip(path("Bundle.zip"),
              {
                  ZipMember("docs/x.md", "- [x] milk"),
                  ZipMember("docs/", ""),
                  ZipMember("__MACOSX/._x.txt"),
                  ZipMember("../evil.txt"),
                  ZipMember("./x.txt"),
                  ZipMember("sub/.hidden/n.txt"),
                  ZipMember("Work\\Daily\\memo.md", "memo"),
                  ZipMember("A/x.txt"),
                  ZipMember("a/y.txt"),
                  ZipMember("pics/cat.jpg"),
                  ZipMember("sub\\deeper\\file.pdf"),
                  ZipMember("empty\\"),
                  ZipMember("//", ""),
                  ZipMember("caf\x82.txt").cp437(),
                  ZipMember("\xC3\xA9.txt").cp437(),  // UTF-8 bytes, but not flagged so
                  ZipMember("Stra\xC3\x9F" "e.md", "text"),
              });
    const ImportResult result = import_notes(path("Bundle.zip"), 1);

    EXPECT_EQ(result.category.name, "Bundle");
    // The 7 are x, memo, A/x, a/y and the three at the top level. Neither pics nor sub is made: a
    // zip's directory needs a note in it or an entry of its own, like "empty\".
    EXPECT_EQ(result.count, 7);
    EXPECT_EQ(result.skipped, (Strings{"pics/cat.jpg", "sub/deeper/file.pdf"}));
    // The unflagged bytes C3 A9 become two code page 437 characters, so the flag decides, not the
    // look of the bytes. A and a stay two directories.
    EXPECT_EQ(made_below(result.category.id),
              (Strings{"caf\xC3\xA9", "\xE2\x94\x9C\xE2\x8C\x90", "Stra\xC3\x9F" "e", "docs/", "docs/x", "Work/",
                       "Work/Daily/", "Work/Daily/memo", "A/", "A/x", "a (2)/", "a (2)/y", "empty/"}));
    EXPECT_EQ(count_rows("category"), 8);  // root, Bundle and the six above
    const store::Note x = only_note_of(
        store::database().fetch_one(R"(SELECT "id" FROM "category" WHERE "name" = 'docs')")->at("id").as_int());
    EXPECT_EQ(x.kind, store::CHECKLIST);
}

TEST_F(ImportTest, BrokenZipLeavesTheDatabaseUnchanged) {
    // The second entry's stored bytes are damaged: the first note has been made when it fails.
    write_zip(path("bad.zip"), {ZipMember("a.txt", "first entry").uncompressed(),
                                ZipMember("b.txt", "second entry").uncompressed()});
    // The entries are uncompressed so that this text can be found in the raw file. Changing one
    // letter keeps all lengths and offsets valid and leaves just the entry's checksum wrong.
    std::string bytes = pw_test::read_file(path("bad.zip"));
    const std::size_t at = bytes.find("second entry");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'S';
    pw_test::write_file(path("bad.zip"), bytes);

    const std::int64_t categories = count_rows("category");
    EXPECT_THROW(import_notes(path("bad.zip"), 1), std::runtime_error);
    EXPECT_EQ(count_rows("category"), categories);
    EXPECT_EQ(count_rows("note"), 0);
    EXPECT_EQ(event_names(), Strings{"before_import"});
}

TEST_F(ImportTest, OversizedZipEntryFailsTheImport) {
    write_zip(path("big.zip"), {ZipMember("a.txt", "fine"),
                                ZipMember("huge.txt", std::string(exchange::MAX_NOTE_FILE_BYTES + 1, 'a'))});
    try {
        import_notes(path("big.zip"), 1);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("64 MiB"), std::string::npos) << e.what();
    }
    EXPECT_EQ(count_rows("note"), 0);
}

TEST_F(ImportTest, FileTimeCutToWholeSecondsInUtc) {
    file("Src/a.txt");
    // The fraction is dropped, not rounded: 42.9 seconds give 42, not 43.
    platform::set_file_times(path("Src/a.txt"), platform::to_file_time({2024, 3, 5, 10, 15, 42, 900000}),
                             platform::to_file_time({2024, 3, 5, 10, 15, 42, 900000}));
    const ImportResult result = import_notes(path("Src"), 1);
    const store::Note note = only_note_of(result.category.id);
    const store::StoredTime expected = text::DateTime{2024, 3, 5, 10, 15, 42, 0};
    EXPECT_EQ(note.created_at, expected);
    EXPECT_EQ(note.modified_at, expected);
}

TEST_F(ImportTest, ZipEntryTimeIsLocalTimeOfTheImportingComputer) {
    write_zip(path("t.zip"), {ZipMember("summer.txt").at({2024, 7, 1, 10, 15, 42}),
                              ZipMember("winter.txt").at({2024, 1, 15, 10, 15, 42})});
    pw_test::ScopedTimeZone cet(pw_test::CENTRAL_EUROPE);
    const ImportResult result = import_notes(path("t.zip"), 1);
    const std::vector<store::Note> notes = notes_of(result.category.id);
    ASSERT_EQ(notes.size(), 2u);
    // The offset follows each entry's own date: two hours in July, 10:15 to 08:15, and one in
    // January, 10:15 to 09:15.
    EXPECT_EQ(notes[0].created_at, store::StoredTime(text::DateTime{2024, 7, 1, 8, 15, 42}));
    EXPECT_EQ(notes[1].created_at, store::StoredTime(text::DateTime{2024, 1, 15, 9, 15, 42}));
}

#ifndef _WIN32
TEST_F(ImportTest, OnlyRegularFilesAreReadAndLinksAreNotFollowed) {
    file("Src/a.txt", "a");
    file("Elsewhere/secret.txt", "secret");
    // Opening a pipe that has no writer blocks, so an import that tried to read it would hang
    // here.
    ASSERT_EQ(::mkfifo(path("Src/pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(path("Elsewhere"), path("Src/linked"));
    std::filesystem::create_symlink(path("Elsewhere/secret.txt"), path("Src/link.txt"));

    const ImportResult result = import_notes(path("Src"), 1);

    EXPECT_EQ(result.count, 1);
    // The linked directory appears neither here nor in the tree, while the link to a file is
    // listed like a file of another type.
    EXPECT_EQ(result.skipped, (Strings{"link.txt", "pipe.txt"}));
    EXPECT_EQ(made_below(result.category.id), Strings{"a"});
}
#endif

}  // namespace
}  // namespace pagewell::exchange
