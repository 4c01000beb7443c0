/*
 * Exports directories of a temporary store to a folder or a zip file and checks names, order,
 * contents, times and the archive's bytes. Each test fills the store, takes its tree from
 * store_directory_tree and hands that to the export functions. Some results are imported again and
 * compared with the original through tree_below. The stored times and the time zone are fixed
 * where the bytes of the archive depend on them.
 */
#include "exchange/export.h"
#include "exchange/filenames.h"
#include "exchange/import.h"
#include "exchange/store_tree.h"

#include "platform/platform.h"
#include "store/categories.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/notes.h"
#include "store/schema.h"
#include "support/scoped_time_zone.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

namespace fs = std::filesystem;

class StoreExport : public ::testing::Test {
protected:
    void SetUp() override { store::init_db(dir / "db.dat"); }
    void TearDown() override { store::database().close(); }

    pw_test::TempDir dir{"pwexport"};
};

// Lists the walk without writing files. The callback gets the path in parts and a null note for a
// directory, which is shown by a trailing slash.
std::vector<std::string> walk_names(std::int64_t id) {
    std::vector<std::string> names;
    walk_export(store_directory_tree(), id, [&](const std::vector<std::string>& parts, const store::Note* note) {
        std::string joined;
        for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
        names.push_back(joined + (note ? "" : "/"));
    });
    return names;
}

TEST_F(StoreExport, ExportsTheStoredTreeInTheStoresOrder) {
    const std::int64_t work = store::create_category("Work", 1).id;
    store::create_note("b", "text", work);
    const std::int64_t a = store::create_note("A", "- [ ] y", work, store::CHECKLIST).id;
    const std::int64_t sub = store::create_category("Sub", work).id;
    store::create_category("Empty", work);
    store::create_note("c", "", sub);
    // Names are compared with case folded, and the sharp s folds to `ss`. STRASSE comes first and
    // keeps its name; the third note collides with it, finds `(2)` already taken by a note's own
    // name, and gets `(3)`.
    const std::int64_t names = store::create_category("Names", work).id;
    store::create_note("Stra\u00dfe", "", names);
    store::create_note("strasse (2)", "", names);
    store::create_note("STRASSE", "", names);

    // A checklist is written as `.md` and a text note as `.txt`. Notes come before subdirectories,
    // and an empty directory is still listed.
    EXPECT_EQ(walk_names(work), (std::vector<std::string>{"A.md", "b.txt", "Empty/", "Names/", "Names/STRASSE.txt",
                                                          "Names/strasse (2).txt", "Names/Stra\u00dfe (3).txt",
                                                          "Sub/", "Sub/c.txt"}));
    EXPECT_EQ(walk_names(1).front(), "Work/");

    const FolderExport result = export_to_folder(store_directory_tree(), work, dir.path());
    EXPECT_EQ(result.folder, dir / "Work");
    // Only notes are counted, not directories: A, b, c and the three in Names.
    EXPECT_EQ(result.notes, 6u);
    EXPECT_EQ(pw_test::read_file(result.folder / "A.md"), "- [ ] y");
    const store::Note stamped = store::get_note(a);
    // The time is optional and is dereferenced below, so the test stops here if there is none.
    ASSERT_TRUE(note_modification_time(stamped));
    // The expected time goes through to_file_time as well, so both sides are in the form that
    // files use.
    EXPECT_EQ(platform::file_modification_time(result.folder / "A.md"),
              platform::to_file_time(*note_modification_time(stamped)));

    EXPECT_EQ(export_to_zip(store_directory_tree(), 1, dir / "all.zip"), 6u);
}

TEST_F(StoreExport, AnUnknownDirectoryFailsBeforeAnythingIsMade) {
    const DirectoryTree tree = store_directory_tree();
    EXPECT_EQ(export_name(tree, 1), "Pagewell");
    EXPECT_THROW(export_name(tree, 999), store::CategoryDoesNotExist);
    // A fresh folder is needed because `dir` already holds the database and would not be empty.
    const fs::path out = dir / "out";
    fs::create_directory(out);
    EXPECT_THROW(export_to_folder(tree, 999, out), store::CategoryDoesNotExist);
    EXPECT_TRUE(fs::is_empty(out));
}

// Everything below a directory: "name=content" for notes, "name/" for directories, in the store's
// order (notes first), depth first.
std::vector<std::string> tree_below(std::int64_t id) {
    std::vector<std::string> out;
    for (const store::Note& note : store::get_notes_by_category(id)) {
        out.push_back(note.name + "=" + note.content);
    }
    // Only direct children are followed. Each level puts its own name in front on the way back, so
    // `x=c` becomes `.config/x=c`.
    for (const store::Category& category : store::get_all_categories()) {
        if (category.parent_id != id) continue;
        out.push_back(category.name + "/");
        for (const std::string& below : tree_below(category.id)) out.push_back(category.name + "/" + below);
    }
    return out;
}

TEST_F(StoreExport, NamesBeginningWithADotComeBackThroughFolderAndZip) {
    const std::int64_t work = store::create_category("Work", 1).id;
    store::create_note(".hidden", "h", work);
    store::create_note("..", "d", work);
    const std::int64_t config = store::create_category(".config", work).id;
    store::create_note("x", "c", config);
    const std::vector<std::string> expected = {"..=d", ".hidden=h", ".config/", ".config/x=c"};
    // Checks the list against the store first, so the same list can stand for the original after
    // both imports.
    ASSERT_EQ(tree_below(work), expected);

    const FolderExport folder = export_to_folder(store_directory_tree(), work, dir.path());
    // The leading dot is written as `%2E`, which keeps the file from being hidden. A name made of
    // dots alone has each dot replaced, since `..` would otherwise mean the parent folder.
    EXPECT_TRUE(fs::exists(folder.folder / "%2Ehidden.txt"));
    EXPECT_TRUE(fs::exists(folder.folder / "%2E%2E.txt"));
    EXPECT_TRUE(fs::is_directory(folder.folder / "%2Econfig"));
    // The import makes a directory with its own id, so its content is compared apart from Work.
    // The count of 3 leaves out `.config`.
    const ImportResult from_folder = import_notes(folder.folder, 1);
    EXPECT_EQ(from_folder.count, 3);
    EXPECT_EQ(tree_below(from_folder.category.id), expected);

    ASSERT_EQ(export_to_zip(store_directory_tree(), work, dir / "work.zip"), 3u);
    const ImportResult from_zip = import_notes(dir / "work.zip", 1);
    EXPECT_EQ(from_zip.count, 3);
    EXPECT_EQ(tree_below(from_zip.category.id), expected);
}

// The archive of a fixed tree, byte for byte: what the export writes must not change when the way it
// reads the store or writes the file does. The tree has every kind of entry: a checklist, a text
// that deflates well, an empty note, a name that needs the UTF-8 flag, an empty subdirectory and a
// nested one. The deflated bytes are those of Debian 12's zlib.
TEST_F(StoreExport, TheArchiveOfAFixedTreeKeepsItsBytes) {
    // Zip entries hold local time, so the bytes would otherwise depend on the machine's zone. The
    // dates below lie near its edges: 01:30 UTC on 26 March 2023 is just after the change to
    // summer time, and 23:59:59 UTC on 31 December is already the next year.
    pw_test::ScopedTimeZone zone(pw_test::CENTRAL_EUROPE);
    const std::int64_t work = store::create_category("Work", 1).id;
    const auto stamped = [](const store::Note& note, const char* utc) {
        // Sets the time directly in the table after the note is created, so the time of the test
        // run does not reach the archive.
        store::database().execute(R"(UPDATE "note" SET "modified_at" = ? WHERE "id" = ?)", {utc, note.id});
    };
    stamped(store::create_note("A", "- [x] Milk\n- [ ] Bread", work, store::CHECKLIST), "2024-01-15 23:30:45.250000");
    std::string long_text;
    for (int i = 0; i < 400; ++i) long_text += "Line " + std::to_string(i) + " of a plan that repeats itself.\r\n";
    stamped(store::create_note("b", long_text, work), "2024-07-01 10:00:01");
    stamped(store::create_note("Caf\u00e9 & co", "caf\u00e9", work), "2023-03-26 01:30:00");
    store::create_category("Empty", work);
    const std::int64_t sub = store::create_category("Sub", work).id;
    stamped(store::create_note("c", "", sub), "2023-12-31 23:59:59");

    const fs::path zip_path = dir / "Work.zip";
    // Four notes are counted, although the archive also has entries for directories.
    ASSERT_EQ(export_to_zip(store_directory_tree(), work, zip_path), 4u);
    const std::string golden = pw_test::read_file(fs::path(PAGEWELL_EXCHANGE_GOLDEN_DIR) / "work_export.zip");
    const std::string written = pw_test::read_file(zip_path);
    // The size is compared on its own for a readable message. The contents are compared as a bool,
    // so a failure does not print two binary files.
    EXPECT_EQ(written.size(), golden.size());
    EXPECT_TRUE(written == golden) << "the archive's bytes changed";
}

}  // namespace
}  // namespace pagewell::exchange
