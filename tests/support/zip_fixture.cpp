/*
 * Builds zip archives in memory by appending fields to a string, so an offset is simply the
 * string's length at the moment a part begins. Local headers with their data come first, then the
 * central directory, then the end records that point back at it. One builder takes a list of
 * members, one writes a zip64 archive, and one writes two directories with an end record each.
 * Sizes and offsets must be taken before the next part is appended, since later records repeat
 * them.
 */
#include "support/zip_fixture.h"

namespace pw_test {

namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, as zip is little-endian: 0x04034b50 becomes the bytes 50 4b 03 04, "PK"
// and two numbers.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// What a local header and a central entry both say of a stored member, from its flags to its
// name's length.
void member_fields(std::string& out, const std::string& name, const std::string& data) {
    put16(out, 0);
    put16(out, 0);  // stored
    put16(out, 0);
    // The DOS date keeps the day in bits 0 to 4, the month from bit 5 and the years since 1980
    // from bit 9, so this is 1980-01-01. A plain zero would mean month 0 and day 0.
    put16(out, (1 << 5) | 1);
    put32(out, crc32(data));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put16(out, static_cast<std::uint32_t>(name.size()));
}

void local_header(std::string& out, const std::string& name, const std::string& data) {
    put32(out, 0x04034b50);
    put16(out, 20);
    member_fields(out, name, data);
    put16(out, 0);
    out += name;
    out += data;
}

void central_entry(std::string& out, const std::string& name, const std::string& data, std::uint32_t offset) {
    put32(out, 0x02014b50);
    put16(out, 20);
    put16(out, 20);
    member_fields(out, name, data);
    // Lengths of the extra field and the comment, the starting disk and the internal attributes.
    for (int i = 0; i < 4; ++i)
        put16(out, 0);
    put32(out, 0);
    put32(out, offset);
    out += name;
}

// Writes the values as given, without checking them against the archive, so a caller can make a
// record that contradicts it. With no comment bytes after it the record is 22 bytes long.
void end_record(std::string& out, std::uint32_t disk, std::uint32_t on_disk, std::uint32_t total, std::uint32_t size,
                std::uint32_t offset, std::uint32_t comment_length) {
    put32(out, 0x06054b50);
    put16(out, disk);
    put16(out, 0);
    put16(out, on_disk);
    put16(out, total);
    put32(out, size);
    put32(out, offset);
    put16(out, comment_length);
}

}  // namespace

// Works bit by bit without a table: subtracting the lowest bit from zero gives a mask of all ones
// or all zeros, which applies the polynomial only when that bit is set. Empty data gives 0.
std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string make_zip(const std::vector<ZipMember>& members) {
    constexpr std::uint32_t dos_date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    std::string out;
    std::string central;
    struct Stored {
        std::uint32_t flags, crc, size, offset;
    };
    std::vector<Stored> stored;
    for (const ZipMember& m : members) {
        // Bit 11 marks the name as UTF-8 and bit 0 the data as encrypted. Only the flag is set;
        // the data itself stays plain.
        std::uint32_t flags = (m.utf8_flag ? 0x0800u : 0u) | (m.encrypted ? 0x0001u : 0u);
        // XOR with a nonzero constant changes the sum whatever the data, so it cannot match by
        // chance.
        std::uint32_t crc = crc32(m.data) ^ (m.wrong_crc ? 0x5A5A5A5Au : 0u);
        auto size = static_cast<std::uint32_t>(m.data.size());
        auto offset = static_cast<std::uint32_t>(out.size());
        if (m.data_of) {
            // The index must name an earlier member, or at() throws. Flags, CRC and size are taken
            // over with the offset, so the member's own settings for them have no effect.
            const Stored& earlier = stored.at(*m.data_of);
            flags = earlier.flags;
            crc = earlier.crc;
            size = earlier.size;
            offset = earlier.offset;
        }
        // Sharing members are recorded too, which keeps the indexes equal to those in members and
        // lets one sharing member refer to another.
        stored.push_back({flags, crc, size, offset});
        if (!m.data_of) {
            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, flags);
            put16(out, 0);  // stored
            put16(out, 0);
            put16(out, dos_date);
            put32(out, crc);
            put32(out, size);
            put32(out, size);
            put16(out, static_cast<std::uint32_t>(m.name.size()));
            put16(out, 0);
            out += m.name;
            out += m.data;
        }

        put32(central, 0x02014b50);
        // The high byte names the system that made the entry, 3 for Unix, and tells a reader how
        // to take the attributes below. The low byte 20 stands for version 2.0.
        put16(central, ((m.unix_mode ? 3u : 0u) << 8) | 20u);
        put16(central, 20);
        put16(central, flags);
        put16(central, 0);
        put16(central, 0);
        put16(central, dos_date);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // A Unix mode sits in the upper 16 bits: 0100644, which is 0x81A4, is stored as
        // 0x81A40000.
        put32(central, m.unix_mode ? (*m.unix_mode << 16) : 0u);
        put32(central, offset);
        central += m.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size()));
    put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

std::string zip64_zip(const std::string& data, std::size_t gap) {
    std::string out(gap, 'g');
    const std::uint64_t local = out.size();
    put32(out, 0x04034b50);
    put16(out, 45);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, crc32(data));
    // All ones in a 32-bit field says that the real value stands in a zip64 field.
    put32(out, 0xFFFFFFFF);
    put32(out, 0xFFFFFFFF);
    put16(out, 3);
    put16(out, 0);
    out += "big";
    out += data;
    const std::uint64_t central = out.size();
    put32(out, 0x02014b50);
    put16(out, 45);
    put16(out, 45);
    for (int i = 0; i < 4; ++i)
        put16(out, 0);  // flags, method, time, date
    put32(out, crc32(data));
    put32(out, 0xFFFFFFFF);
    put32(out, 0xFFFFFFFF);
    put16(out, 3);
    // Four bytes of id and length, then three values of eight bytes each: 4 + 24 = 28.
    put16(out, 28);  // extra field
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, 0xFFFFFFFF);
    out += "big";
    put16(out, 0x0001);
    put16(out, 24);
    // The order is fixed by the format: full size, stored size, offset of the local header.
    put64(out, data.size());
    put64(out, data.size());
    put64(out, local);
    const std::uint64_t central_size = out.size() - central;
    const std::uint64_t record = out.size();
    put32(out, 0x06064b50);
    // The record's length without its first 12 bytes, the signature and this field: 2 + 2 + 4 + 4
    // + 4 * 8 = 44.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, 1);
    put64(out, 1);
    put64(out, central_size);
    put64(out, central);
    // The locator, which leads a reader from the ordinary end record back to the zip64 one.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record);
    put32(out, 1);
    end_record(out, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    return out;
}

std::string two_end_record_zip(FirstEndRecordFault fault) {
    const std::string inside_data = "bytes that belong to Pagewell";
    std::string pagewell_data(40, 'P');
    // 30 bytes of fixed header, 8 of the name and 40 of filler make 78. This must be computed
    // before the nested header is appended, and it is an offset in the whole archive only because
    // Pagewell's header starts at 0.
    const std::size_t hidden_inside = 30 + 8 + pagewell_data.size();  // where its local header will lie
    local_header(pagewell_data, "inside", inside_data);
    pagewell_data += std::string(40, 'P');

    std::string out;
    local_header(out, "Pagewell", pagewell_data);
    const auto honest_inside = static_cast<std::uint32_t>(out.size());
    local_header(out, "inside", inside_data);
    // The directories differ in one offset only: the same names, sizes, CRCs and methods.
    const auto second_directory = static_cast<std::uint32_t>(out.size());
    central_entry(out, "Pagewell", pagewell_data, 0);
    central_entry(out, "inside", inside_data, static_cast<std::uint32_t>(hidden_inside));
    const auto second_size = static_cast<std::uint32_t>(out.size() - second_directory);
    // First and second follow the order of the end records; the second record's directory lies
    // earlier in the archive.
    const auto first_directory = static_cast<std::uint32_t>(out.size());
    central_entry(out, "Pagewell", pagewell_data, 0);
    central_entry(out, "inside", inside_data, honest_inside);
    auto first_size = static_cast<std::uint32_t>(out.size() - first_directory);
    if (fault == FirstEndRecordFault::directory_size) {
        out += '\0';  // a byte more in the directory, which no member fills
        ++first_size;
    }
    // Each fault changes one value. The comment length is 23 because the 22 bytes of the second
    // end record follow, so the comment would run one byte past the end.
    end_record(out, fault == FirstEndRecordFault::disk_number ? 1 : 0,
               fault == FirstEndRecordFault::entries_on_disk ? 1 : 2, 2, first_size, first_directory,
               fault == FirstEndRecordFault::comment_length ? 23 : 0);
    end_record(out, 0, 2, 2, second_size, second_directory, 0);
    return out;
}

}  // namespace pw_test
