// The central directory reader held to libzip itself: over generated and randomly damaged
// archives, it reads exactly the members libzip reads (name, sizes, CRC, method), refuses what
// libzip cannot open, and refuses where more than one end record would lead libzip to a
// directory (libzip then chooses by a measure of its own).

#include "archive/zip_layout.h"

#include "support/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

using pagewell::archive::DirectoryMember;
using pagewell::archive::MemoryBytes;
using pagewell::archive::read_central_directory;
using pagewell::archive::ZipLayoutError;

namespace {

const std::string kMoreThanOne = "more than one of its end records leads to a central directory";

struct Seen {
    std::string name;
    std::uint64_t compressed_size;
    std::uint64_t size;
    std::optional<std::uint32_t> crc;
    std::uint16_t method;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.name << " " << s.compressed_size << " " << s.size << " " << s.crc.value_or(0) << " "
               << s.method << "}";
}

// libzip's members, or nothing when libzip cannot open the archive.
std::optional<std::vector<Seen>> libzip_reads(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (zip == nullptr) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::vector<Seen> seen;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        seen.push_back({zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW), stat.comp_size, stat.size,
                        (stat.valid & ZIP_STAT_CRC) != 0 ? std::optional<std::uint32_t>(stat.crc) : std::nullopt,
                        stat.comp_method});
    }
    zip_discard(zip);
    return seen;
}

// The reader's members, or its refusal.
std::variant<std::vector<Seen>, std::string> reader_reads(const std::string& bytes) {
    try {
        std::vector<Seen> seen;
        for (const DirectoryMember& m :
             read_central_directory(MemoryBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())))
            seen.push_back({m.name, m.compressed_size, m.size,
                            m.crc_known ? std::optional<std::uint32_t>(m.crc) : std::nullopt, m.method});
        return seen;
    } catch (const ZipLayoutError& error) {
        return std::string(error.what());
    }
}

// Where libzip opens the archive, the reader reads the same members or finds more than one
// directory; where libzip cannot, the reader refuses too.
void expect_as_libzip(const std::string& bytes, const std::string& what) {
    const std::optional<std::vector<Seen>> theirs = libzip_reads(bytes);
    const auto ours = reader_reads(bytes);
    if (!theirs) {
        EXPECT_TRUE(std::holds_alternative<std::string>(ours)) << what << ": read, but libzip cannot open it";
        return;
    }
    if (const auto* refusal = std::get_if<std::string>(&ours))
        EXPECT_EQ(*refusal, kMoreThanOne) << what << ": refused, but libzip opens it";
    else
        EXPECT_EQ(std::get<std::vector<Seen>>(ours), *theirs) << what;
}

void put(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t get(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i))))
                 << (8 * i);
    return value;
}

struct Field {
    const char* what;
    std::size_t at;  // from the start of its record
    int size;
};

// Each field of a record set to values near its own and to the extremes of its size.
void for_each_field_value(const std::string& base, std::size_t record, const std::vector<Field>& fields,
                          const std::string& base_name) {
    for (const Field& f : fields) {
        const std::uint64_t own = get(base, record + f.at, f.size);
        const std::uint64_t top = f.size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * f.size)) - 1;
        for (const std::uint64_t value : {own - 1, own + 1, own + 46, own - 46, std::uint64_t{0}, std::uint64_t{1},
                                          std::uint64_t{0xFFFF}, std::uint64_t{0x10000}, top, top - 1}) {
            std::string changed = base;
            put(changed, record + f.at, value & top, f.size);
            expect_as_libzip(changed, base_name + ", " + f.what + " = " + std::to_string(value & top));
        }
    }
}

const std::vector<Field> kEndRecordFields = {
    {"disk", 4, 2},      {"directory disk", 6, 2}, {"entries on this disk", 8, 2}, {"entries", 10, 2},
    {"both counts", 8, 4}, {"directory size", 12, 4}, {"directory offset", 16, 4}, {"comment length", 20, 2},
};

// One stored member "m" whose central entry carries `extra`.
std::string with_central_extra(const std::string& name, const std::string& extra, bool utf8_flag = false) {
    std::string zip =
        pw_test::make_zip({utf8_flag ? pw_test::utf8_member(name, "data") : pw_test::ZipMember(name, "data")});
    const std::size_t central = static_cast<std::size_t>(get(zip, zip.size() - 6, 4));
    put(zip, central + 30, extra.size(), 2);
    zip.insert(central + 46 + name.size(), extra);
    const std::size_t end = zip.size() - 22;
    put(zip, end + 12, get(zip, end + 12, 4) + extra.size(), 4);
    return zip;
}

// One stored member "x" of four bytes whose central entry has the sizes, offset and disk number
// given (0: left as they are) and `extra`.
std::string with_central_fields(std::uint32_t size, std::uint32_t compressed, std::uint32_t offset, std::uint16_t disk,
                                const std::string& extra) {
    std::string zip = with_central_extra("x", extra);
    const std::size_t central = static_cast<std::size_t>(get(zip, zip.size() - 6, 4));
    const std::pair<std::size_t, std::uint32_t> fields[] = {{24, size}, {20, compressed}, {42, offset}};
    for (const auto& [at, value] : fields)
        if (value != 0)
            put(zip, central + at, value, 4);
    if (disk != 0)
        put(zip, central + 34, disk, 2);
    return zip;
}

// A zip64 block of `length` bytes whose 8-byte values are 4.
std::string zip64_field(std::size_t length) {
    std::string field(4 + length, '\0');
    put(field, 0, 0x0001, 2);
    put(field, 2, length, 2);
    for (std::size_t at = 4; at + 8 <= field.size(); at += 8)
        field[at] = 4;
    return field;
}

std::string unicode_path_field(std::uint8_t version, std::uint32_t crc, const std::string& utf8) {
    std::string field;
    field.resize(9);
    put(field, 0, 0x7075, 2);
    put(field, 2, 5 + utf8.size(), 2);
    field[4] = static_cast<char>(version);
    put(field, 5, crc, 4);
    return field + utf8;
}

}  // namespace

TEST(ZipDirectoryAsLibzipTest, EveryEndRecordFieldIsJudgedAsLibzipJudgesIt) {
    std::string commented = pw_test::make_zip({{"a.txt", "alpha"}, {"b", "bravo"}});
    put(commented, commented.size() - 2, 4, 2);
    commented += "note";
    const struct {
        const char* what;
        std::string bytes;
        std::size_t tail;  // bytes after the end record
    } bases[] = {
        {"two members", pw_test::make_zip({{"a.txt", "alpha"}, {"dir/", ""}, {"b", "bravo"}}), 0},
        {"no member", pw_test::make_zip({}), 0},
        {"a comment", commented, 4},
    };
    for (const auto& base : bases) {
        const std::size_t end = base.bytes.size() - base.tail - 22;
        expect_as_libzip(base.bytes, base.what);
        for_each_field_value(base.bytes, end, kEndRecordFields, base.what);
        // Bytes after the record, up to the longest tail libzip looks through and beyond it.
        for (const std::size_t more : {1, 21, 22, 65535 - 4, 65536 - 4, 65537 - 4, 65600})
            expect_as_libzip(base.bytes + std::string(more, 'x'), std::string(base.what) + " + " + std::to_string(more));
        // Bytes between the directory and the record.
        for (const std::size_t gap : {1, 46}) {
            std::string spaced = base.bytes;
            spaced.insert(end, std::string(gap, '\0'));
            expect_as_libzip(spaced, std::string(base.what) + ", gap " + std::to_string(gap));
        }
    }
}

TEST(ZipDirectoryAsLibzipTest, Zip64RecordsAreJudgedAsLibzipJudgesThem) {
    const std::string base = pw_test::zip64_zip("zip64 data", 100);
    const std::size_t end = base.size() - 22;
    const std::size_t locator = end - 20;
    const std::size_t record = locator - 56;
    expect_as_libzip(base, "zip64");
    // libzip does not read the end record's own fields once a locator stands before it, but its
    // comment still.
    for_each_field_value(base, end, kEndRecordFields, "zip64 end record");
    for_each_field_value(base, locator,
                         {{"locator disk", 4, 4}, {"record offset", 8, 8}, {"disk count", 16, 4}}, "zip64 locator");
    for_each_field_value(base, record,
                         {{"record size", 4, 8},
                          {"versions", 12, 4},
                          {"disk", 16, 4},
                          {"directory disk", 20, 4},
                          {"entries on this disk", 24, 8},
                          {"entries", 32, 8},
                          {"directory size", 40, 8},
                          {"directory offset", 48, 8}},
                         "zip64 record");
    // A half of the locator's disk field that is 0xFFFF stands for a disk number of the record.
    for (const std::uint32_t locator_disk : {0x0000FFFFu, 0xFFFF0000u, 0xFFFFFFFFu, 0x0001FFFFu}) {
        for (const std::uint32_t record_disk : {0u, 1u}) {
            for (const std::uint32_t record_directory_disk : {0u, 1u}) {
                std::string changed = base;
                put(changed, locator + 4, locator_disk, 4);
                put(changed, record + 16, record_disk, 4);
                put(changed, record + 20, record_directory_disk, 4);
                expect_as_libzip(changed, "locator disk " + std::to_string(locator_disk) + ", record disks " +
                                              std::to_string(record_disk) + " " + std::to_string(record_directory_disk));
            }
        }
    }
    // Bytes between the directory and the zip64 record, and between that record and the locator.
    for (const std::size_t at : {record, locator}) {
        std::string spaced = base;
        spaced.insert(at, "gap");
        put(spaced, locator + 3 + 8, at == record ? record + 3 : record, 8);
        expect_as_libzip(spaced, "zip64 with a gap");
    }
    for (const std::size_t more : {65536, 65537})
        expect_as_libzip(base + std::string(more, 'x'), "zip64 + " + std::to_string(more));
}

// The four ways the first of two end records can fail while the second leads libzip to a
// directory whose members share bytes; the reader reads that second directory too. With no fault
// both lead to a directory, and the archive is refused.
TEST(ZipDirectoryAsLibzipTest, OfTwoEndRecordsTheReaderTakesTheOneLibzipTakesOrRefuses) {
    using Fault = pw_test::FirstEndRecordFault;
    for (const Fault fault :
         {Fault::disk_number, Fault::entries_on_disk, Fault::comment_length, Fault::directory_size}) {
        const std::string zip = pw_test::two_end_record_zip(fault);
        SCOPED_TRACE(static_cast<int>(fault));
        expect_as_libzip(zip, "two end records");
        // The second directory: its members share bytes, which the first's do not.
        const std::vector<DirectoryMember> members =
            read_central_directory(MemoryBytes(reinterpret_cast<const unsigned char*>(zip.data()), zip.size()));
        EXPECT_EQ(pagewell::archive::overlapping_members(members), (std::vector<bool>{true, true}));
    }
    // Both records sound: the first one's comment covers the second.
    std::string both = pw_test::two_end_record_zip(Fault::comment_length);
    put(both, both.size() - 22 - 2, 22, 2);
    ASSERT_TRUE(libzip_reads(both));
    EXPECT_EQ(std::get<std::string>(reader_reads(both)), kMoreThanOne);
}

// Info-ZIP writes the count of a directory of 65536 members or more modulo 65536; libzip reads on
// while the directory's size leaves room, in 32-bit directories.
TEST(ZipDirectoryAsLibzipTest, ACountShortByAMultipleOf65536IsTakenAsLibzipTakesIt) {
    std::vector<pw_test::ZipMember> members;
    for (int i = 0; i < 65538; ++i)
        members.emplace_back("m" + std::to_string(i), "");
    const std::string zip = pw_test::make_zip(members);
    const std::size_t end = zip.size() - 22;
    ASSERT_EQ(get(zip, end + 10, 2), 2u);
    ASSERT_EQ(libzip_reads(zip).value_or(std::vector<Seen>{}).size(), 65538u);
    expect_as_libzip(zip, "65538 members counted as 2");
    for (const std::uint64_t count : {1u, 3u, 0xFFFFu}) {
        std::string changed = zip;
        put(changed, end + 8, count | (count << 16), 4);
        expect_as_libzip(changed, "65538 members counted as " + std::to_string(count));
    }
}

TEST(ZipDirectoryAsLibzipTest, NamesAreTakenAsLibzipTakesThem) {
    const std::string cp437 = "caf\x82";  // "café" in code page 437
    const std::uint32_t crc = pw_test::crc32(cp437);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a Unicode path field", with_central_extra(cp437, unicode_path_field(1, crc, "caf\xc3\xa9"))},
        {"one for another name", with_central_extra(cp437, unicode_path_field(1, crc ^ 1, "caf\xc3\xa9"))},
        {"of another version", with_central_extra(cp437, unicode_path_field(2, crc, "caf\xc3\xa9"))},
        {"not UTF-8", with_central_extra(cp437, unicode_path_field(1, crc, "caf\xe9"))},
        {"overlong UTF-8", with_central_extra(cp437, unicode_path_field(1, crc, "caf\xc0\x80"))},
        {"empty", with_central_extra(cp437, unicode_path_field(1, crc, ""))},
        {"too short", with_central_extra(cp437, unicode_path_field(1, crc, "").substr(0, 8))},
        {"behind another field", with_central_extra(cp437, std::string("\x99\x99\x02\x00xx", 6) +
                                                               unicode_path_field(1, crc, "caf\xc3\xa9"))},
        {"with the UTF-8 flag",
         with_central_extra("caf\xc3\xa9", unicode_path_field(1, pw_test::crc32("caf\xc3\xa9"), "other"), true)},
        {"a NUL in it", with_central_extra(cp437, unicode_path_field(1, crc, std::string("ca\0f", 4)))},
        {"flagged UTF-8 but not", with_central_extra(cp437, "", true)},
        {"flagged UTF-8 with a control character", with_central_extra("a\x05" "b", "", true)},
        {"flagged UTF-8 with a tab", with_central_extra("a\tb", "", true)},
        {"a NUL in the stored name", with_central_extra(std::string("a\0b", 3), "")},
        {"for a stored name with a NUL",
         with_central_extra(std::string("a\0b", 3), unicode_path_field(1, pw_test::crc32("a b"), "ab"))},
    };
    for (const auto& c : cases)
        expect_as_libzip(c.bytes, c.what);
}

TEST(ZipDirectoryAsLibzipTest, ExtraFieldsAreJudgedAsLibzipJudgesThem) {
    constexpr std::uint32_t FULL = 0xFFFFFFFF;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one trailing zero", with_central_fields(0, 0, 0, 0, std::string(1, '\0'))},
        {"three trailing zeros", with_central_fields(0, 0, 0, 0, std::string(3, '\0'))},
        {"five trailing zeros", with_central_fields(0, 0, 0, 0, std::string(5, '\0'))},
        {"a trailing byte", with_central_fields(0, 0, 0, 0, "\x01")},
        {"trailing bytes ending in one", with_central_fields(0, 0, 0, 0, std::string("\0\0\x01", 3))},
        {"a block too long", with_central_fields(0, 0, 0, 0, std::string("\x99\x99\x05\x00xx", 6))},
        {"a block and zeros", with_central_fields(0, 0, 0, 0, std::string("\x99\x99\x02\x00xx\0\0", 8))},
        {"zip64 size", with_central_fields(FULL, 0, 0, 0, zip64_field(8))},
        {"zip64 size, long block", with_central_fields(FULL, 0, 0, 0, zip64_field(16))},
        {"zip64 size, short block", with_central_fields(FULL, 0, 0, 0, zip64_field(4))},
        {"zip64 size, no block", with_central_fields(FULL, 0, 0, 0, "")},
        {"zip64 compressed size", with_central_fields(0, FULL, 0, 0, zip64_field(8))},
        {"zip64 offset", with_central_fields(0, 0, FULL, 0, zip64_field(8))},
        {"zip64 both sizes", with_central_fields(FULL, FULL, 0, 0, zip64_field(16))},
        {"zip64 both sizes, one value", with_central_fields(FULL, FULL, 0, 0, zip64_field(8))},
        {"zip64 size and disk", with_central_fields(FULL, 0, 0, 0xFFFF, zip64_field(12))},
        {"zip64 size, disk missing", with_central_fields(FULL, 0, 0, 0xFFFF, zip64_field(8))},
        {"disk 0xFFFF alone", with_central_fields(0, 0, 0, 0xFFFF, "")},
        {"a block nobody needs", with_central_fields(0, 0, 0, 0, zip64_field(3))},
    };
    for (const auto& c : cases)
        expect_as_libzip(c.bytes, c.what);
}

// libzip takes a WinZip AES member's method from its AES field, and leaves the CRC of a small
// member of AES version 2 unknown.
TEST(ZipDirectoryAsLibzipTest, WinZipAesMembersAreReadAsLibzipReadsThem) {
    const auto aes = [](std::uint16_t version, const char* vendor, int strength, std::uint16_t method,
                        std::size_t length, std::uint32_t size) {
        std::string data(7, '\0');
        put(data, 0, version, 2);
        data[2] = vendor[0];
        data[3] = vendor[1];
        data[4] = static_cast<char>(strength);
        put(data, 5, method, 2);
        data.resize(length, 'z');
        std::string field(4, '\0');
        put(field, 0, 0x9901, 2);
        put(field, 2, length, 2);
        std::string zip = with_central_fields(size, 0, 0, 0, length == 0 ? "" : field + data);
        put(zip, static_cast<std::size_t>(get(zip, zip.size() - 6, 4)) + 10, 99, 2);
        return zip;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 1", aes(1, "AE", 3, 8, 7, 4)},       {"version 2, small", aes(2, "AE", 3, 8, 7, 4)},
        {"version 2, larger", aes(2, "AE", 1, 0, 7, 20)}, {"version 3", aes(3, "AE", 3, 8, 7, 4)},
        {"another vendor", aes(1, "XX", 3, 8, 7, 4)},  {"strength 0", aes(1, "AE", 0, 8, 7, 4)},
        {"strength 4", aes(1, "AE", 4, 8, 7, 4)},      {"a longer field", aes(1, "AE", 3, 8, 8, 4)},
        {"a shorter field", aes(1, "AE", 3, 8, 6, 4)}, {"no field", aes(1, "AE", 3, 8, 0, 4)},
    };
    for (const auto& c : cases)
        expect_as_libzip(c.bytes, c.what);
}

// Random damage to the records at the end, and anywhere, over archives of every kind above:
// whatever the bytes, the reader reads what libzip reads or refuses it.
TEST(ZipDirectoryAsLibzipTest, DamagedEndRecordsAreReadAsLibzipReadsThem) {
    using Fault = pw_test::FirstEndRecordFault;
    std::string commented = pw_test::make_zip({{"a.txt", "alpha"}, {"b", "bravo"}});
    put(commented, commented.size() - 2, 30, 2);
    commented += std::string("PK\x05\x06", 4) + std::string(26, '\0');  // an empty record in the comment
    const std::string archives[] = {
        pw_test::make_zip({{"a.txt", "alpha"}, {"dir/", ""}, {"b", "bravo"}}),
        commented,
        pw_test::zip64_zip("zip64 data", 7),
        pw_test::two_end_record_zip(Fault::disk_number),
        pw_test::two_end_record_zip(Fault::directory_size),
    };
    std::mt19937 random(61);
    const unsigned char telling[] = {0x00, 0x01, 0xFF, 0x50, 0x4B, 0x05, 0x06, 0x07, 0x16, 0x2E};
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof telling - 1);
    // The records at the end, then anywhere (the central entries are read as libzip reads them).
    const auto damage_within = [&](const std::string& zip, std::size_t window) {
        std::uniform_int_distribution<std::size_t> position(zip.size() - window, zip.size() - 1);
        for (int round = 0; round < 3000 && !HasFailure(); ++round) {
            std::string damaged = zip;
            for (int flips = 1 + round % 3; flips > 0; --flips)
                damaged[position(random)] =
                    static_cast<char>(round % 2 == 0 ? telling[pick(random)] : static_cast<unsigned char>(byte(random)));
            expect_as_libzip(damaged, "round " + std::to_string(round) + " within " + std::to_string(window));
        }
    };
    for (const std::string& zip : archives) {
        damage_within(zip, std::min<std::size_t>(zip.size(), 160));
        damage_within(zip, zip.size());
    }
}
