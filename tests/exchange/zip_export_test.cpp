/*
 * Exports small fake category trees to zip files and checks what lands on disk. Two independent
 * readers are used: libzip for contents, modes and decoded names, and the raw central directory
 * for flags and MS-DOS times. Tests that compare local times set the time zone before they export.
 * The later tests swap callbacks of the tree for failing ones, to check that an export that breaks
 * off leaves the old target as it was.
 */
#include "support/scoped_time_zone.h"
#include "exchange/export.h"

#include "fake_tree.h"
#include "platform/platform.h"
#include "store/errors.h"
#include "support/temp_dir.h"
#include "zip_central.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

namespace fs = std::filesystem;
using pw_test::CentralEntry;
using pw_test::FakeTree;
using pw_test::read_file;
using pw_test::utc;

// One entry as libzip reads it back.
struct ReadEntry {
    std::string name;
    std::uint16_t method = 0;
    std::string data;
    std::uint8_t opsys = 0;
    std::uint32_t attributes = 0;
};

// ZIP_CHECKCONS makes libzip refuse an archive whose records contradict each other, so each test
// that reads through here also checks the structure. A failure to open or read ends the test by
// exception.
std::vector<ReadEntry> read_with_libzip(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) throw std::runtime_error("libzip cannot open the archive: " + std::to_string(error));
    std::vector<ReadEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        // Strict encoding takes a name without the UTF-8 flag as code page 437. Under libzip's
        // default guessing, a missing flag could go unnoticed.
        zip_stat_index(archive, index, ZIP_FL_ENC_STRICT, &st);
        ReadEntry e;
        e.name = st.name;
        e.method = st.comp_method;
        zip_file_get_external_attributes(archive, index, 0, &e.opsys, &e.attributes);
        e.data.resize(st.size);
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        // A short read counts as a failure too; otherwise the resized string would keep zero bytes
        // at its end.
        if (file == nullptr || zip_fread(file, e.data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            throw std::runtime_error("libzip cannot read " + e.name);
        zip_fclose(file);
        entries.push_back(e);
    }
    zip_close(archive);
    return entries;
}

// The stored time has two-second steps and no fraction, so the seconds are even and the
// microseconds are 0.
text::DateTime entry_time(const CentralEntry& e) {
    return {e.year(), e.month(), e.day(), e.hour(), e.minute(), e.second(), 0};
}

// Unix modes 0o40755 and 0o100644 in the upper half; the MS-DOS directory flag for folders.
constexpr std::uint32_t kDirectoryAttributes = 0x41ED0010;
constexpr std::uint32_t kFileAttributes = 0x81A40000;
// Bit 11 of the general-purpose flags marks the entry's name as UTF-8.
constexpr std::uint16_t kUtf8Flag = 1 << 11;

using pw_test::ScopedTimeZone;
constexpr const char* kCentralEurope = pw_test::CENTRAL_EUROPE;

TEST(ExchangeZipExport, WritesTheTreeWithLocalTimesAndTheEntryFields) {
    ScopedTimeZone zone(kCentralEurope);
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    pw_test::TempDir target;
    const fs::path zip_path = target / "Work.zip";

    // The result counts notes, not entries: the archive has five entries, and two of them are
    // folders.
    EXPECT_EQ(export_to_zip(fake.tree(), work, zip_path), 3u);

    const std::vector<ReadEntry> read = read_with_libzip(zip_path);
    ASSERT_EQ(read.size(), 5u);
    // A category's own notes come before its subcategories, and a folder's entry before its
    // contents. The exported category itself gets no entry and no prefix.
    const std::vector<std::string> names = {"A.md", "b.txt", "Empty/", "Sub/", "Sub/c.txt"};
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, names[i]);
        const bool folder = names[i].back() == '/';
        // The method depends on the kind of entry, not its size: "Sub/c.txt" is empty and is still
        // deflated.
        EXPECT_EQ(read[i].method, folder ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << names[i];
        EXPECT_EQ(read[i].attributes, folder ? kDirectoryAttributes : kFileAttributes) << names[i];
        EXPECT_EQ(read[i].opsys, ZIP_OPSYS_UNIX) << names[i];
    }
    EXPECT_EQ(read[0].data, "- [x] Milk\n- [ ] Bread");
    EXPECT_EQ(read[1].data, "line one\r\nline two");
    EXPECT_EQ(read[4].data, "");

    const std::vector<CentralEntry> raw = pw_test::read_central_directory(read_file(zip_path));
    ASSERT_EQ(raw.size(), 5u);
    for (const CentralEntry& e : raw) {
        // These names are plain ASCII, so the flag has to stay clear.
        EXPECT_EQ(e.flags & kUtf8Flag, 0) << e.name;
        EXPECT_EQ(e.made_by >> 8, ZIP_OPSYS_UNIX) << e.name;
    }
    for (const CentralEntry* folder : {&raw[2], &raw[3]}) {
        // Folders carry the earliest date the format can express instead of a time of their own.
        EXPECT_EQ(entry_time(*folder), (text::DateTime{1980, 1, 1, 0, 0, 0, 0})) << folder->name;
        EXPECT_EQ(folder->size, 0u);
        EXPECT_EQ(folder->compressed_size, 0u);
        EXPECT_EQ(folder->crc, 0u);
    }
    // Local time, seconds halved: 23:30:45 UTC in winter, 10:00:01 UTC in summer, a new year.
    EXPECT_EQ(entry_time(raw[0]), (text::DateTime{2024, 1, 16, 0, 30, 44, 0}));
    // Summer time is two hours ahead: 10:00:01 UTC is 12:00:01 here, and the odd second is
    // dropped.
    EXPECT_EQ(entry_time(raw[1]), (text::DateTime{2024, 7, 1, 12, 0, 0, 0}));
    // Winter time is one hour ahead, which carries the last minute of 2023 in UTC into 2024.
    EXPECT_EQ(entry_time(raw[4]), (text::DateTime{2024, 1, 1, 0, 59, 58, 0}));
}

// The date field keeps the year in seven bits counted from 1980, so it reaches from 1980 to 1980 +
// 127 = 2107. Notes outside that range must land on its nearest end instead of wrapping round.
TEST(ExchangeZipExport, FlagsNonAsciiNamesAndKeepsTimesInsideTheZipRange) {
    ScopedTimeZone zone(kCentralEurope);
    FakeTree fake;
    const std::int64_t dir = fake.add_category("Dir", 1);
    fake.add_note("caf\u00e9", dir).modified_at = utc(1975, 6, 1, 8, 0, 0);
    fake.add_note("eve", dir).modified_at = utc(1979, 12, 31, 23, 30, 0);  // 1980 already, locally
    fake.add_note("late", dir).modified_at = utc(2150, 1, 1, 0, 0, 0);
    // A note without a time is expected to get the time of the export, hence the two clock
    // readings around the call.
    fake.add_note("now", dir).modified_at.reset();
    fake.add_note("zz", dir).modified_at = utc(1, 1, 1, 0, 0, 0);
    const std::int64_t sub = fake.add_category("\u00dcnter", dir);
    fake.add_note("x", sub);
    pw_test::TempDir target;
    const fs::path zip_path = target / "Dir.zip";

    text::DateTime before = platform::now_local();
    // The stored time is rounded down to an even second. With a start at 12:00:07 and an entry
    // stored as 12:00:06, the lower bound would fail unless it were rounded the same way. The
    // upper bound needs no rounding, as the stored time can only be earlier.
    before.second -= before.second % 2;
    before.microsecond = 0;
    EXPECT_EQ(export_to_zip(fake.tree(), dir, zip_path), 6u);
    const text::DateTime after = platform::now_local();

    const std::vector<CentralEntry> raw = pw_test::read_central_directory(read_file(zip_path));
    ASSERT_EQ(raw.size(), 7u);
    EXPECT_EQ(raw[0].name, "caf\u00e9.txt");
    EXPECT_EQ(entry_time(raw[0]), (text::DateTime{1980, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(raw[1].name, "eve.txt");
    // The lower limit applies to the local time. Limiting the UTC time first would give 01:00 here
    // instead of 00:30.
    EXPECT_EQ(entry_time(raw[1]), (text::DateTime{1980, 1, 1, 0, 30, 0, 0}));
    EXPECT_EQ(raw[2].name, "late.txt");
    // This is the last moment the format can hold: 29 is the highest valid count of two-second
    // steps, giving second 58.
    EXPECT_EQ(entry_time(raw[2]), (text::DateTime{2107, 12, 31, 23, 59, 58, 0}));
    EXPECT_EQ(raw[3].name, "now.txt");
    EXPECT_GE(entry_time(raw[3]), before);
    EXPECT_LE(entry_time(raw[3]), after);
    EXPECT_EQ(raw[4].name, "zz.txt");
    EXPECT_EQ(entry_time(raw[4]), (text::DateTime{1980, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(raw[5].name, "\u00dcnter/");
    EXPECT_EQ(raw[6].name, "\u00dcnter/x.txt");

    // The flag follows the whole path: "x.txt" is ASCII, but its folder's name is not, so the last
    // entry needs the flag too.
    const std::vector<bool> utf8 = {true, false, false, false, false, true, true};
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ((raw[i].flags & kUtf8Flag) != 0, utf8[i]) << raw[i].name;
    // libzip, which trusts the flag strictly, reads the same names.
    const std::vector<ReadEntry> read = read_with_libzip(zip_path);
    ASSERT_EQ(read.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(read[i].name, raw[i].name);
}

#ifndef _WIN32
// Info-ZIP's unzip honours the UTF-8 name flag only in archives made on Unix; for others it
// writes the name's bytes as code page 437 text.
TEST(ExchangeZipExport, UnzipExtractsUnicodeNamesAsTheyAre) {
    if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unzip here";
    FakeTree fake;
    const std::int64_t dir = fake.add_category("Dir", 1);
    fake.add_note("caf\u00e9", dir).content = "c";
    fake.add_note("x", fake.add_category("Gr\u00fc\u00dfe", dir)).content = "x";
    pw_test::TempDir target;
    ASSERT_EQ(export_to_zip(fake.tree(), dir, target / "Dir.zip"), 2u);

    // In the C locale, as the tests run.
    const std::string command = "cd '" + target.path().string() +
                                "' && LC_ALL=C LANG=C unzip -q Dir.zip -d out >/dev/null 2>&1";
    // unzip returns 1 even for mere warnings, so a zero status also means that it had no complaint
    // about the archive.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(target / "out" / platform::path_from_utf8("caf\u00e9.txt")), "c");
    EXPECT_EQ(read_file(target / "out" / platform::path_from_utf8("Gr\u00fc\u00dfe") / "x.txt"), "x");
}
#endif

TEST(ExchangeZipExport, AnEmptyDirectoryGivesAnEmptyArchive) {
    FakeTree fake;
    const std::int64_t dir = fake.add_category("Dir", 1);
    pw_test::TempDir target;
    const fs::path zip_path = target / "Dir.zip";

    EXPECT_EQ(export_to_zip(fake.tree(), dir, zip_path), 0u);
    // An end of central directory record without a comment takes 22 bytes, so the archive is that
    // record alone. By default libzip leaves no file at all for an archive without entries, which
    // makes this case worth its own test.
    EXPECT_EQ(fs::file_size(zip_path), 22u);
    EXPECT_TRUE(read_with_libzip(zip_path).empty());
}

TEST(ExchangeZipExport, OnlyACompleteArchiveReplacesTheTarget) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    pw_test::TempDir target;
    const fs::path zip_path = target / "Work.zip";
    pw_test::write_file(zip_path, "old");

    DirectoryTree failing = fake.tree();
    // The wrapper holds a copy of the original callback; calling failing.notes from inside it
    // would recurse without end.
    const auto notes = failing.notes;
    failing.notes = [notes](std::int64_t id) {
        // Only category 2 can still list its notes; for any other id the listing fails.
        if (id != 2) throw std::runtime_error("database is locked");
        return notes(id);
    };
    EXPECT_THROW(export_to_zip(failing, work, zip_path), std::runtime_error);
    EXPECT_EQ(read_file(zip_path), "old");

    // Id 1 is the root, so "Work/" now appears as an entry of its own, ahead of the five seen
    // before.
    EXPECT_EQ(export_to_zip(fake.tree(), 1, zip_path), 3u);
    const std::vector<ReadEntry> read = read_with_libzip(zip_path);
    ASSERT_EQ(read.size(), 6u);  // no top folder for the root either
    EXPECT_EQ(read[0].name, "Work/");

    // Nothing but the target is left beside it.
    std::vector<fs::path> files;
    // By now one export has failed and one has succeeded in this folder, so a working file left
    // behind by either would show up.
    for (const auto& e : fs::directory_iterator(target.path())) files.push_back(e.path());
    EXPECT_EQ(files, std::vector<fs::path>{zip_path});

    // A missing parent folder is an error and is not created on the way.
    EXPECT_THROW(export_to_zip(fake.tree(), work, target / "missing" / "Work.zip"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(target / "missing"));
}

TEST(ExchangeZipExport, ContentsReadOneByOneAndAFailedReadLeavesTheTargetAsItWas) {
    FakeTree fake;
    const std::int64_t work = pw_test::add_work_fixture(fake);
    pw_test::TempDir target;
    const fs::path zip_path = target / "Work.zip";
    pw_test::write_file(zip_path, "old");

    // The tree lists notes without their contents and reads each one when asked.
    std::vector<std::int64_t> read;
    // No note has id 0, so the first export meets no failure. The callback captures this variable
    // by reference and sees the later change.
    std::int64_t failing = 0;
    DirectoryTree tree = fake.tree();
    const auto notes = tree.notes;
    tree.notes = [notes](std::int64_t id) {
        std::vector<store::Note> listed = notes(id);
        // With the listed contents emptied, the right text can reach the archive only through
        // tree.content.
        for (store::Note& note : listed) note.content.clear();
        return listed;
    };
    tree.content = [&](std::int64_t note_id) {
        if (note_id == failing) throw store::DatabaseError("disk I/O error");
        read.push_back(note_id);
        for (const store::Note& note : fake.notes)
            if (note.id == note_id) return note.content;
        throw std::logic_error("no such note");
    };

    EXPECT_EQ(export_to_zip(tree, work, zip_path), 3u);
    // The reads follow the order of the archive's entries, not that of the ids.
    EXPECT_EQ(read, (std::vector<std::int64_t>{2, 1, 3}));  // "A.md", "b.txt", "Sub/c.txt": once each, in order
    const std::vector<ReadEntry> entries = read_with_libzip(zip_path);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].data, "- [x] Milk\n- [ ] Bread");
    EXPECT_EQ(entries[1].data, "line one\r\nline two");

    // The store's own error reaches the caller, not the zip library's.
    pw_test::write_file(zip_path, "old");
    // Note 1 is "b.txt", the second to be read, so the export breaks off after one content has
    // already been fetched.
    failing = 1;
    // Catching by type and comparing the message shows that the error was not wrapped; an
    // exception of another type would escape and fail the test.
    try {
        export_to_zip(tree, work, zip_path);
        ADD_FAILURE() << "the export went through";
    } catch (const store::DatabaseError& e) {
        EXPECT_STREQ(e.what(), "disk I/O error");
    }
    EXPECT_EQ(read_file(zip_path), "old");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(target.path())) files.push_back(e.path());
    EXPECT_EQ(files, std::vector<fs::path>{zip_path});
}

}  // namespace
}  // namespace pagewell::exchange
