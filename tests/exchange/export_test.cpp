/*
 * Builds small directory trees in memory and checks what the export makes of them, first as a
 * sequence of names and then as files on disk. walk() flattens the callbacks of walk_export into a
 * list, so order, escaping and numbering are compared without touching the disk. The later tests
 * call export_to_folder on a temporary directory and read back contents, times, the chosen folder
 * and the note count. The root has id 1, so the directories a test exports are mostly added with
 * parent 1. The closures from fake.tree() read the FakeTree live, so it must outlive the export.
 */
#include "exchange/export.h"

#include "fake_tree.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

namespace fs = std::filesystem;
using pw_test::FakeTree;
using pw_test::read_file;
using pw_test::utc;

// One callback of the walk, in a form that can be compared and printed. The defaulted equality
// lets whole vectors be compared, order included.
struct Entry {
    std::string path;  // parts joined with "/"
    bool note;
    bool operator==(const Entry&) const = default;
};

// The test library finds this through the namespace of Entry and uses it to print mismatches; the
// suffix tells a folder "Sub" from a note of that name.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << e.path << (e.note ? "" : " (folder)");
}

std::vector<Entry> walk(FakeTree& fake, std::int64_t id) {
    std::vector<Entry> entries;
    // The callback gets a null note for a directory. The parts are relative to the starting
    // directory, which gets no callback of its own: walking "Work" yields "A.md", not "Work/A.md".
    walk_export(fake.tree(), id, [&](const std::vector<std::string>& parts, const store::Note* note) {
        std::string joined;
        // The separator is left out while nothing has been joined, so {"Sub", "c.txt"} gives
        // "Sub/c.txt" without a leading slash.
        for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
        entries.push_back({joined, note != nullptr});
    });
    return entries;
}

fs::path u8path(const std::string& utf8) {
    return platform::path_from_utf8(utf8);
}

// Works only for a time held as a DateTime; std::get throws std::bad_variant_access for one kept
// as text.
platform::FileTime file_time(const store::StoredTime& t) {
    return platform::to_file_time(std::get<text::DateTime>(t));
}

TEST(ExchangeExport, WalksNotesFirstThenEachSubdirectoryDepthFirst) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    // The fixture adds "b" before "A" and "Sub" before "Empty", so this order comes from sorting,
    // not from insertion.
    const std::vector<Entry> expected = {
        {"A.md", true}, {"b.txt", true}, {"Empty", false}, {"Sub", false}, {"Sub/c.txt", true}};
    EXPECT_EQ(walk(fake, work), expected);
}

// Files and subdirectories of one folder share a single set of taken names, compared after full
// case folding, while each folder starts with a set of its own.
TEST(ExchangeExport, NamesAreUniquePerFolderAfterCaseFolding) {
    FakeTree fake;
    const std::int64_t dir = fake.add_category("Dir", 1);
    fake.add_note("STRASSE", dir);
    fake.add_note("strasse (2)", dir);
    // The sharp s folds to "ss", so this name clashes with "STRASSE". Its next candidate, with "
    // (2)", folds to the name of the note above and is taken as well, which leaves " (3)".
    fake.add_note("Stra\u00dfe", dir);
    fake.add_note("x", dir);
    fake.add_note("a/b", dir);
    fake.add_note("a.txt", dir);
    // Clashes with the file made from the note "x". A directory has no extension to keep last, so
    // the number goes at the very end: "x.txt (2)".
    fake.add_category("x.txt", dir);
    fake.add_category("con", dir);
    const std::int64_t other = fake.add_category("Other", dir);
    fake.add_note("x", other);  // the same name in another folder stays as it is
    // Capital sigma and final sigma both fold to the small sigma. The capital has the lower bytes,
    // so it is listed first and keeps the plain name.
    fake.add_note("\u03a3", other);
    fake.add_note("\u03c2", other);

    const std::vector<Entry> expected = {
        {"a.txt.txt", true},  // "." sorts before "/"
        {"a%2Fb.txt", true},
        {"STRASSE.txt", true},
        {"strasse (2).txt", true},
        {"Stra\u00dfe (3).txt", true},
        {"x.txt", true},
        {"%63on", false},
        {"Other", false},
        {"Other/x.txt", true},
        {"Other/\u03a3.txt", true},
        {"Other/\u03c2 (2).txt", true},
        {"x.txt (2)", false},
    };
    EXPECT_EQ(walk(fake, dir), expected);
}

TEST(ExchangeExport, ManyNotesOfOneNameAreNumberedInTurnForEachExtension) {
    FakeTree fake;
    const std::int64_t dir = fake.add_category("Dir", 1);
    for (int i = 0; i < 1500; ++i) fake.add_note("x", dir);
    fake.add_note("x", dir, "", store::CHECKLIST);
    fake.add_note("x", dir, "", store::CHECKLIST);
    // Sorts after every "x", by which time "x (2).txt" is taken, so it becomes "x (2) (2).txt".
    fake.add_note("x (2)", dir);

    std::vector<std::string> names;
    for (const Entry& e : walk(fake, dir)) names.push_back(e.path);
    // The 1500 text notes and the two checklists are numbered separately, because "x.txt" and
    // "x.md" do not clash. With the loop below this makes 4 + 1499 = 1503 names, one for each
    // note.
    std::vector<std::string> expected{"x.txt", "x.md", "x (2).md", "x (2) (2).txt"};
    for (int n = 2; n <= 1500; ++n) expected.push_back("x (" + std::to_string(n) + ").txt");
    // Notes with equal names come in no fixed order, so checklists may fall anywhere among the
    // text notes; sorting both lists compares the names alone.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// A walk that followed such parents blindly would not end. The directory is skipped where it turns
// up again, and everything else below it is still reported.
TEST(ExchangeExport, ADirectoryMetAgainBelowItselfIsLeftOut) {
    FakeTree fake;
    const std::int64_t loop = fake.add_category("Loop", 1);
    const std::int64_t inner = fake.add_category("Inner", loop);
    // Index 0 is the root, so index 1 is Loop, the first category added.
    fake.categories[1].parent_id = inner;  // Loop now hangs below its own child
    fake.add_note("n", loop);
    fake.add_note("m", inner);
    const std::int64_t itself = fake.add_category("Itself", 1);
    fake.categories.back().parent_id = itself;
    fake.add_note("k", itself);

    EXPECT_EQ(walk(fake, loop), (std::vector<Entry>{{"n.txt", true}, {"Inner", false}, {"Inner/m.txt", true}}));
    EXPECT_EQ(walk(fake, itself), (std::vector<Entry>{{"k.txt", true}}));
}

TEST(ExchangeExport, FolderExportWritesTheTreeWithTheNotesTimes) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    pw_test::TempDir target;

    const FolderExport result = export_to_folder(fake.tree(), work, target.path());
    EXPECT_EQ(result.folder, target / "Work");
    EXPECT_EQ(result.notes, 3u);

    // The checklist is written as Markdown text and, like the text note below, gains no newline at
    // the end.
    EXPECT_EQ(read_file(result.folder / "A.md"), "- [x] Milk\n- [ ] Bread");
    EXPECT_EQ(read_file(result.folder / "b.txt"), "line one\r\nline two");  // bytes as stored
    EXPECT_EQ(read_file(result.folder / "Sub" / "c.txt"), "");
    EXPECT_TRUE(fs::is_directory(result.folder / "Empty"));
    EXPECT_TRUE(fs::is_empty(result.folder / "Empty"));
    // Counts folders as well as files: A.md, b.txt, Empty, Sub and Sub/c.txt. A leftover temporary
    // file would make it six.
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(result.folder)) ++count;
    EXPECT_EQ(count, 5);

    for (const store::Note& note : fake.notes) {
        // The fixture's names need no escaping or numbering, so the path follows from name and
        // kind alone; only "c" lies one level down.
        const fs::path file = note.name == "c" ? result.folder / "Sub" / "c.txt"
                                               : result.folder / (note.name + (note.kind.empty() ? ".txt" : ".md"));
        EXPECT_EQ(platform::file_modification_time(file), file_time(*note.modified_at)) << note.name;
    }
}

TEST(ExchangeExport, FolderExportPicksAFreeFolderName) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    pw_test::TempDir target;

    EXPECT_EQ(export_to_folder(fake.tree(), work, target.path()).folder, target / "Work");
    EXPECT_EQ(export_to_folder(fake.tree(), work, target.path()).folder, target / "Work (2)");
    // The search for a free name must look at plain files too, otherwise the export would try to
    // make a directory where "Work (3)" already is a file.
    pw_test::write_file(target / "Work (3)", "a file takes the name too");
    EXPECT_EQ(export_to_folder(fake.tree(), work, target.path()).folder, target / "Work (4)");
    EXPECT_EQ(read_file(target / "Work (4)" / "Sub" / "c.txt"), "");

    // "con" is a device name on Windows, so its first letter is escaped: "c" is byte 0x63, giving
    // "%63on".
    const std::int64_t odd = fake.add_category("con", 1);
    EXPECT_EQ(export_to_folder(fake.tree(), odd, target.path()).folder, target / "%63on");
}

TEST(ExchangeExport, RootAndEmptyDirectories) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    const std::int64_t empty = fake.add_category("Caf\u00e9", 1);
    pw_test::TempDir target;

    const FolderExport all = export_to_folder(fake.tree(), 1, target.path());
    // The root is stored as "root" but exported under the application's name.
    EXPECT_EQ(all.folder, target / "Pagewell");
    EXPECT_EQ(all.notes, 3u);
    EXPECT_TRUE(fs::is_directory(all.folder / "Work" / "Empty"));
    EXPECT_TRUE(fs::is_directory(all.folder / u8path("Caf\u00e9")));
    EXPECT_EQ(read_file(all.folder / "Work" / "Sub" / "c.txt"), "");

    // A directory without notes still gets its folder, and the note count is zero.
    const FolderExport none = export_to_folder(fake.tree(), empty, target.path());
    EXPECT_EQ(none.folder, target / u8path("Caf\u00e9"));
    EXPECT_EQ(none.notes, 0u);
    EXPECT_TRUE(fs::is_empty(none.folder));
    (void)work;
}

TEST(ExchangeExport, ANoteWithoutTimeKeepsTheTimeOfWriting) {
    FakeTree fake;
    const std::int64_t dir = fake.add_category("Dir", 1);
    // add_note stamps every note with a fixed time in 2024, so a missing or unreadable time has to
    // be set afterwards through the returned reference.
    fake.add_note("never stamped", dir, "text").modified_at.reset();
    fake.add_note("odd stamp", dir, "text").modified_at = std::string("not a date");
    pw_test::TempDir target;

    // The two seconds of slack allow for file times that are coarser than the clock or slightly
    // behind it. The fixed stamp of add_note would still fail the comparison.
    const auto before = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()) -
                        std::chrono::seconds(2);
    const FolderExport result = export_to_folder(fake.tree(), dir, target.path());
    EXPECT_EQ(result.notes, 2u);
    for (const char* name : {"never stamped.txt", "odd stamp.txt"})
        EXPECT_GT(platform::file_modification_time(result.folder / name).time_since_epoch(),
                  before.time_since_epoch())
            << name;
}

TEST(ExchangeExport, FailuresReachTheCaller) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    pw_test::TempDir target;

    // An unknown directory fails before anything is made.
    EXPECT_THROW(export_to_folder(fake.tree(), 99, target.path()), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(target.path()));

    // The target must already exist: the export makes its own folder inside it but does not create
    // missing parents.
    EXPECT_THROW(export_to_folder(fake.tree(), work, target / "missing"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(target / "missing"));

    // A store error met on the way stops the export; what was written stays.
    DirectoryTree failing = fake.tree();
    // The original function is copied out first; calling failing.notes from inside its replacement
    // would recurse without end.
    const auto notes = failing.notes;
    failing.notes = [notes](std::int64_t id) {
        // Id 2 is Work, the first category after the root. Its notes are listed normally, then the
        // listing of Empty fails. Empty sorts before Sub, so its folder is already there while Sub
        // is not reached.
        if (id != 2) throw std::runtime_error("database is locked");
        return notes(id);
    };
    EXPECT_THROW(export_to_folder(failing, work, target.path()), std::runtime_error);
    EXPECT_TRUE(fs::exists(target / "Work" / "A.md"));
    EXPECT_TRUE(fs::exists(target / "Work" / "Empty"));
    EXPECT_FALSE(fs::exists(target / "Work" / "Sub"));
}

#ifdef __linux__
// /dev/full can be opened, but writes to it fail for lack of space. With buffered output such an
// error may show only on flushing or closing, so a check made right after opening would miss it.
TEST(ExchangeExport, AFullDiskIsAnError) {
    store::Note note;
    note.content = std::string(1 << 16, 'x');
    EXPECT_THROW(write_note_file("/dev/full", note), fs::filesystem_error);
}
#endif

}  // namespace
}  // namespace pagewell::exchange
