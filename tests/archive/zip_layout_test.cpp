/*
 * Builds small archives in memory, overwrites chosen bytes in them, and checks where the central
 * directory reader places each member and which members share bytes. Most tests go from a fixture
 * through put to extents_of, and some pass the result on to overlapping_members. Two kinds of
 * failure are kept apart: a member that cannot be placed carries a fault while its neighbours stay
 * usable, but a directory that cannot be read raises ZipLayoutError for the whole archive. The
 * last tests compare reading from a file with reading from memory and feed in cut and randomly
 * damaged bytes.
 */
#include "archive/zip_layout.h"

#include "support/temp_dir.h"
#include "support/zip_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using pagewell::archive::DirectoryMember;
using pagewell::archive::FileBytes;
using pagewell::archive::MemoryBytes;
using pagewell::archive::overlapping_members;
using pagewell::archive::read_central_directory;
using pagewell::archive::ZipLayoutError;

namespace {

std::vector<DirectoryMember> extents_of(const std::string& zip) {
    return read_central_directory(MemoryBytes(reinterpret_cast<const unsigned char*>(zip.data()), zip.size()));
}

// Writes the low byte first, as zip records store numbers: 26 in two bytes becomes 1A 00. The
// bytes are replaced in place, so other offsets stay valid, and at() throws if the field would
// pass the end.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where make_zip put the central directory, the end record being its last 22 bytes.
std::size_t central_offset(const std::string& zip) {
    std::size_t offset = 0;
    // The directory offset stands at byte 16 of the 22-byte end record, so six bytes from the end.
    // This holds only while no archive comment follows. The cast to unsigned char keeps bytes from
    // 0x80 up from spreading their sign into the higher bits.
    for (int i = 0; i < 4; ++i)
        offset |= static_cast<std::size_t>(static_cast<unsigned char>(zip[zip.size() - 6 + i])) << (8 * i);
    return offset;
}

}  // namespace

TEST(ZipLayoutTest, EachMemberSpansItsLocalHeaderNameAndData) {
    const std::string zip = pw_test::make_zip({{"a.txt", "alpha"}, {"dir/", ""}, {"b", "bravo!"}});
    const std::vector<DirectoryMember> members = extents_of(zip);
    ASSERT_EQ(members.size(), 3u);
    // A local header takes 30 bytes before the name and data, so the members end at 40, 74 and
    // 111. The directory entry "dir/" has a name but no data.
    const std::uint64_t ends[] = {30 + 5 + 5, 40 + 30 + 4, 74 + 30 + 1 + 6};
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // The message is evaluated only when the check fails, which is when the fault holds a
        // value to dereference.
        EXPECT_FALSE(members[i].fault) << *members[i].fault;
        EXPECT_EQ(members[i].start, start) << i;
        EXPECT_EQ(members[i].end, ends[i]) << i;
        start = ends[i];
    }
    EXPECT_EQ(overlapping_members(members), (std::vector<bool>{false, false, false}));

    // An archive comment, even one that holds an end record's signature, is passed over.
    std::string commented = zip;
    // The length must be set before the comment is appended, while it is still the last two bytes.
    // 26 is the four signature bytes and 22 of filler, enough for the false record to fit a whole
    // end record.
    put(commented, commented.size() - 2, 26, 2);
    commented += std::string("PK\x05\x06", 4) + std::string(22, 'x');
    EXPECT_EQ(extents_of(commented).size(), 3u);
    // An archive without members is valid and gives an empty list, not an error.
    EXPECT_TRUE(extents_of(pw_test::make_zip({})).empty());
}

TEST(ZipLayoutTest, MembersSharingBytesAreFoundWhateverTheirOrder) {
    // Two names for the same data, in a crowd of harmless members.
    const std::string shared = pw_test::make_zip({{"one", "1"},
                                                  {"payload", std::string(200, 'p')},
                                                  {"two", "2"},
                                                  pw_test::member_sharing_data("copy", 1),
                                                  {"three", "3"}});
    // Both sharers are marked, the original at index 1 and the copy at index 3, though another
    // member is listed between them.
    EXPECT_EQ(overlapping_members(extents_of(shared)), (std::vector<bool>{false, true, false, true, false}));

    // A member whose data claims to run into the next member's local header.
    std::string into_next = pw_test::make_zip({{"a", "aaaa"}, {"b", "bbbb"}, {"c", "cccc"}});
    const std::size_t central = central_offset(into_next);
    put(into_next, central + 20, 4 + 1, 4);  // compressed size of "a": one byte too many
    // "a" now ends at 36 while "b" starts at 35, and that one byte marks both. "c" starts at 70
    // and stays clear.
    EXPECT_EQ(overlapping_members(extents_of(into_next)), (std::vector<bool>{true, true, false}));

    // Extents given directly: nested, touching and identical ones.
    const auto extent = [](std::uint64_t start, std::uint64_t end) {
        // The fault stays unset, so these extents take part in the comparison.
        DirectoryMember m;
        m.start = start;
        m.end = end;
        return m;
    };
    struct Case {
        const char* what;
        std::vector<DirectoryMember> members;
        std::vector<bool> overlapping;
    };
    DirectoryMember faulty = extent(0, 0);
    faulty.fault = "its local header is missing";
    // Ends are exclusive, so 0-40 and 40-80 only touch. In the nested case 500-540 is clear of
    // 100-130 but lies within 0-1000, so comparing neighbours alone would miss it. Results keep
    // the order of the input, which need not be sorted.
    const Case cases[] = {
        {"touching", {extent(40, 80), extent(0, 40), extent(80, 90)}, {false, false, false}},
        {"nested far apart", {extent(0, 1000), extent(100, 130), extent(500, 540), extent(1000, 1040)},
         {true, true, true, false}},
        {"identical", {extent(10, 50), extent(10, 50)}, {true, true}},
        {"a long one behind short ones", {extent(0, 40), extent(40, 80), extent(30, 200), extent(300, 330)},
         {true, true, true, false}},
        {"faulty ones take part in none", {faulty, extent(0, 40)}, {false, false}},
        {"none", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlapping_members(c.members), c.overlapping) << c.what;
}

TEST(ZipLayoutTest, Zip64RecordsGiveTheSizesAndOffsets) {
    const std::string zip = pw_test::zip64_zip("zip64 data", 100);
    const std::vector<DirectoryMember> members = extents_of(zip);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_FALSE(members[0].fault);
    EXPECT_EQ(members[0].compressed_size, 10u);
    EXPECT_EQ(members[0].start, 100u);
    // The end is 143: the member starts at 100, then come 30 header bytes, a three-byte name and
    // ten bytes of data.
    EXPECT_EQ(members[0].end, 100u + 30 + 3 + 10);
}

TEST(ZipLayoutTest, MembersThatCannotBePlacedAreNamedAsSuch) {
    std::string zip = pw_test::make_zip({{"a", "aaaa"}, {"b", "bbbb"}});
    const std::size_t central = central_offset(zip);
    // Skips the first central entry, 46 fixed bytes and its one-byte name. A longer name or an
    // extra field there would move the second entry.
    const std::size_t second = central + 46 + 1;
    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        int size;
        std::string fault;
    };
    // In a central entry the compressed size is at 20 and the local header offset at 42. Offset 31
    // is the first data byte of "a", right after its header and name, so no header signature is
    // found there.
    const Case cases[] = {
        {"offset past the end", second + 42, 0xFFFFFF00, 4, "its local header lies outside the archive"},
        {"offset inside the data", second + 42, 31, 4, "its local header is missing"},
        {"data past the end", second + 20, 0x7FFFFFFF, 4, "its data runs past the end of the archive"},
    };
    for (const Case& c : cases) {
        std::string damaged = zip;
        put(damaged, c.at, c.value, c.size);
        const std::vector<DirectoryMember> members = extents_of(damaged);
        ASSERT_EQ(members.size(), 2u) << c.what;
        EXPECT_FALSE(members[0].fault) << c.what;
        // A missing fault becomes an empty string, which fails the comparison instead of
        // dereferencing nothing.
        EXPECT_EQ(members[1].fault.value_or(""), c.fault) << c.what;
    }
}

TEST(ZipLayoutTest, DirectoriesThatCannotBeReadAreRefused) {
    const std::string zip = pw_test::make_zip({{"a", "aaaa"}, {"b", "bbbb"}});
    const std::size_t end = zip.size() - 22;
    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        int size;
    };
    // Within the end record the member count is at 10, the directory size at 12 and its offset at
    // 16. Each row changes one field of an otherwise sound archive.
    const Case cases[] = {
        {"no end record", end, 0, 4},
        {"more members than the directory holds", end + 10, 3, 2},
        {"a count no directory could hold", end + 10, 0xFFFF, 2},
        {"directory past the end record", end + 12, 1000, 4},
        {"directory offset past the end", end + 16, 0xFFFFFFF0, 4},
        {"directory at the wrong place", end + 16, 4, 4},
    };
    for (const Case& c : cases) {
        std::string damaged = zip;
        put(damaged, c.at, c.value, c.size);
        EXPECT_THROW(extents_of(damaged), ZipLayoutError) << c.what;
    }
    // Both inputs are shorter than the 22 bytes of an end record.
    EXPECT_THROW(extents_of(""), ZipLayoutError);
    EXPECT_THROW(extents_of(std::string(21, '\0')), ZipLayoutError);

    // A zip64 locator whose record lies elsewhere, or is not one.
    const std::string zip64 = pw_test::zip64_zip("data", 0);
    const std::size_t locator = zip64.size() - 22 - 20;
    // The first offset is 16 below the top of 64 bits, so adding the record's 56 bytes would wrap
    // round to 40 and look in range. The second lies in the archive but points into the first
    // local header.
    for (const std::uint64_t record : {std::uint64_t{0xFFFFFFFFFFFFFFF0u}, std::uint64_t{4}}) {
        std::string damaged = zip64;
        put(damaged, locator + 8, record, 8);
        EXPECT_THROW(extents_of(damaged), ZipLayoutError) << record;
    }
}

// The file is read through a window of 64 KiB: members whose records cross its edges read alike.
TEST(ZipLayoutTest, AFileReadsAsTheSameBytesInMemory) {
    // Name and data lengths vary with different periods, so the records fall at many positions
    // relative to the window's edges. The last member's data alone is longer than three windows.
    std::vector<pw_test::ZipMember> members;
    for (int i = 0; i < 3000; ++i)
        members.emplace_back(std::string(1 + i % 97, 'n') + std::to_string(i),
                             std::string(static_cast<std::size_t>(i % 301), 'd'));
    members.emplace_back("big", std::string(200000, 'b'));
    const std::string zip = pw_test::make_zip(members);
    pw_test::TempDir dir{"pwlayout"};
    pw_test::write_file(dir / "archive.zip", zip);
    const std::vector<DirectoryMember> from_file = read_central_directory(FileBytes(dir / "archive.zip"));
    const std::vector<DirectoryMember> from_memory = extents_of(zip);
    ASSERT_EQ(from_file.size(), members.size());
    for (std::size_t i = 0; i < from_file.size(); ++i) {
        EXPECT_EQ(from_file[i].name, from_memory[i].name);
        EXPECT_EQ(from_file[i].start, from_memory[i].start);
        EXPECT_EQ(from_file[i].end, from_memory[i].end);
        EXPECT_FALSE(from_file[i].fault);
    }
    // A read that asks to stop ends the reading.
    int reads = 0;
    // The callback says no 100 times and yes on call 101. The count checked below shows that it is
    // not asked again after that.
    EXPECT_THROW(read_central_directory(FileBytes(dir / "archive.zip", [&] { return ++reads > 100; })),
                 pagewell::archive::ReadingStopped);
    EXPECT_EQ(reads, 101);
}

// Every prefix and thousands of damaged copies of two small archives are read without a crash
// (the sanitizer builds run this too): a list of members or ZipLayoutError, nothing else.
TEST(ZipLayoutTest, DamagedBytesNeverLeadOutsideTheFile) {
    const std::string archives[] = {
        pw_test::make_zip({{"a.txt", "alpha"}, {"b", "bravo"}, pw_test::member_sharing_data("c", 0)}),
        pw_test::zip64_zip("zip64 data", 7),
    };
    // The fixed seed makes the same damage come back on each run with the same standard library.
    std::mt19937 random(54);
    for (const std::string& zip : archives) {
        // The bounds take in both the empty prefix and the whole archive.
        for (std::size_t length = 0; length <= zip.size(); ++length) {
            const std::string prefix = zip.substr(0, length);
            try {
                // The result is dropped on purpose: a prefix may be read or refused, and any other
                // exception fails the test.
                extents_of(prefix);
            } catch (const ZipLayoutError&) {
            }
        }
        std::uniform_int_distribution<std::size_t> position(0, zip.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int round = 0; round < 5000; ++round) {
            std::string damaged = zip;
            // One to four bytes are overwritten, fewer if a position repeats. Every third round
            // writes only 0xFF, which pushes sizes and offsets towards their extremes.
            for (int flips = 1 + round % 4; flips > 0; --flips)
                damaged[position(random)] = static_cast<char>(round % 3 == 0 ? 0xFF : byte(random));
            try {
                // A member that was placed must have a non-empty extent inside the archive, and
                // its exclusive end may equal the size.
                for (const DirectoryMember& m : extents_of(damaged))
                    EXPECT_TRUE(m.fault || (m.start < m.end && m.end <= damaged.size()));
            } catch (const ZipLayoutError&) {
            }
        }
    }
}
