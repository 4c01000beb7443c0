/*
 * Runs export_for_clipboard() against a real database and real folders. Each test starts with a
 * database in its own temporary directory, fills it with notes and categories, exports some ids
 * into one folder and compares the returned paths with what is on disk. The returned paths name
 * only the top-level entries, so listing() and read_file() check what lies below them. An export
 * empties its folder first, which lets a test export repeatedly and see just the latest result.
 */
#include "exchange/clipboard_export.h"

#include "platform/platform.h"
#include "store/categories.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/notes.h"
#include "store/schema.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

namespace fs = std::filesystem;
using pw_test::read_file;

class ClipboardExport : public ::testing::Test {
protected:
    void SetUp() override { store::init_db(dir / "db.dat"); }
    // Runs before the fixture's members are destroyed, so the database file is closed by the time
    // its directory goes away.
    void TearDown() override { store::database().close(); }

    // Without a kind the note is a plain one, exported as .txt; a checklist becomes .md.
    std::int64_t note(const std::string& name, const std::string& content, std::int64_t parent,
                      std::string_view kind = {}) {
        return store::create_note(name, content, parent, kind).id;
    }
    void stamp(std::int64_t note_id, const std::string& modified_at) {
        store::database().execute("UPDATE note SET modified_at = ? WHERE id = ?", {modified_at, note_id});
    }
    // Converts to the file clock's type, so that times can be compared for equality without
    // rounding in the test.
    static platform::FileTime at(const text::DateTime& utc) { return platform::to_file_time(utc); }

    // Names directly in a folder, sorted.
    static std::vector<std::string> listing(const fs::path& folder) {
        // directory_iterator gives no fixed order, hence the sort. It goes by bytes: "Sub/" comes
        // before "a.txt", and "Notes (2).txt" before "Notes.txt", as a space is lower than a dot.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(platform::path_to_utf8(entry.path().filename()) + (entry.is_directory() ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before folder, whose initializer uses it.
    pw_test::TempDir dir{"pwclipexport"};
    // Below a folder that does not exist yet: the export makes the missing parents.
    fs::path folder = dir / "temp" / "PageWell clipboard test";
};

TEST_F(ClipboardExport, NotesAreWrittenInIdOrderWithTheirKindsExtensionsAndTimes) {
    const std::int64_t work = store::create_category("Work", 1).id;
    const std::int64_t home = store::create_category("Home", 1).id;
    const std::int64_t plan = note("Plan", "- [x] Milk\n- [ ] Bread", work, store::CHECKLIST);
    const std::int64_t notes = note("Notes", "caf\u00e9", work);
    // The same name from another directory: the disk has it already.
    const std::int64_t other_plan = note("Plan", "other", home);
    stamp(plan, "2021-06-01 08:30:15.250000");
    stamp(notes, "2020-01-02 03:04:05");
    stamp(other_plan, "2019-12-31 23:59:59");

    // Given in the list's order, written in the database's; 999 names no note.
    const std::vector<fs::path> written = export_for_clipboard("notes", {other_plan, 999, notes, plan}, folder);

    // Creation order gives plan the lowest id and other_plan the highest, hence this order. The
    // two notes named Plan need no number because their extensions differ, and the unknown 999 is
    // skipped without an error.
    ASSERT_EQ(written, (std::vector<fs::path>{folder / "Plan.md", folder / "Notes.txt", folder / "Plan.txt"}));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Notes.txt", "Plan.md", "Plan.txt"}));
    EXPECT_EQ(read_file(written[0]), "- [x] Milk\n- [ ] Bread");
    EXPECT_EQ(read_file(written[1]), "caf\u00e9");
    // The fraction survives: ".250000" in the database is 250000 microseconds in the file's time.
    EXPECT_EQ(platform::file_modification_time(written[0]), at({2021, 6, 1, 8, 30, 15, 250000}));
    EXPECT_EQ(platform::file_modification_time(written[1]), at({2020, 1, 2, 3, 4, 5}));

    // Same name and same extension this time: the later note has the higher id, so it is the one
    // that gets " (2)".
    const std::int64_t second_other = note("Notes", "again", home);
    EXPECT_EQ(export_for_clipboard("notes", {notes, second_other}, folder),
              (std::vector<fs::path>{folder / "Notes.txt", folder / "Notes (2).txt"}));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Notes (2).txt", "Notes.txt"}))
        << "the first export's files are gone";
}

TEST_F(ClipboardExport, ADirectoryIsOneFolderWithItsWholeTree) {
    const std::int64_t work = store::create_category("Work", 1).id;
    const std::int64_t sub = store::create_category("Sub", work).id;
    const std::int64_t empty = store::create_category("Empty", 1).id;
    note("a", "A", work);
    note("b", "B", sub);

    // One path comes back for the whole tree; pasting that folder brings its contents along.
    EXPECT_EQ(export_for_clipboard("category", {work}, folder), (std::vector<fs::path>{folder / "Work"}));
    EXPECT_EQ(listing(folder / "Work"), (std::vector<std::string>{"Sub/", "a.txt"}));
    EXPECT_EQ(read_file(folder / "Work" / "Sub" / "b.txt"), "B");

    // A directory without notes still gives a folder, and Work from the export before is gone.
    EXPECT_EQ(export_for_clipboard("category", {empty}, folder), (std::vector<fs::path>{folder / "Empty"}));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Empty/"}));
    EXPECT_TRUE(fs::is_empty(folder / "Empty"));
}

TEST_F(ClipboardExport, FailuresReachTheCaller) {
    // An unknown directory fails after the folder was emptied and made again.
    fs::create_directories(folder);
    pw_test::write_file(folder / "old.txt", "old");
    // Unlike an unknown note id, which is skipped, an unknown directory id throws.
    EXPECT_THROW(export_for_clipboard("category", {999}, folder), store::CategoryDoesNotExist);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));

    // A folder that cannot be made.
    const std::int64_t a = note("a", "", 1);
    // A plain file stands where a parent folder is needed, so creating the folder below it must
    // fail.
    pw_test::write_file(dir / "blocked", "a file, not a folder");
    EXPECT_THROW(export_for_clipboard("notes", {a}, dir / "blocked" / "PageWell clipboard test"),
                 fs::filesystem_error);
}

#ifndef _WIN32
TEST_F(ClipboardExport, EmptyingTheFolderNeverFollowsALinkOutOfIt) {
    fs::create_directories(dir / "elsewhere");
    pw_test::write_file(dir / "elsewhere" / "keep.txt", "keep");
    // One link sits a level down inside a real folder and points to a directory, the other lies at
    // the top and points to a file. Emptying has to remove both links themselves and leave their
    // targets alone.
    fs::create_directories(folder / "Work");
    fs::create_directory_symlink(dir / "elsewhere", folder / "Work" / "linked");
    fs::create_symlink(dir / "elsewhere" / "keep.txt", folder / "keep link.txt");

    const std::int64_t a = note("a", "", 1);
    EXPECT_EQ(export_for_clipboard("notes", {a}, folder), (std::vector<fs::path>{folder / "a.txt"}));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"a.txt"}));
    // Following either link would have deleted this file.
    EXPECT_EQ(read_file(dir / "elsewhere" / "keep.txt"), "keep");
}
#endif

}  // namespace
}  // namespace pagewell::exchange
