#pragma once

// Zip archives built byte by byte, so a test can store what a careless or hostile program would:
// any name bytes, with or without the UTF-8 flag, a wrong CRC, an encryption flag, Unix modes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pw_test {

struct ZipMember {
    ZipMember(std::string stored_name, std::string content) : name(std::move(stored_name)), data(std::move(content)) {}

    std::string name;  // stored as these bytes
    std::string data;
    bool utf8_flag = false;
    bool wrong_crc = false;
    bool encrypted = false;
    std::optional<std::uint32_t> unix_mode;  // made on a Unix system with this mode
    // No data of its own: its central entry points at the local header of this earlier member,
    // so the two members' data are the same bytes.
    std::optional<std::size_t> data_of;
};

inline ZipMember utf8_member(std::string name, std::string data) {
    ZipMember m(std::move(name), std::move(data));
    m.utf8_flag = true;
    return m;
}

inline ZipMember damaged_member(std::string name, std::string data) {
    ZipMember m(std::move(name), std::move(data));
    m.wrong_crc = true;
    return m;
}

inline ZipMember encrypted_member(std::string name, std::string data) {
    ZipMember m(std::move(name), std::move(data));
    m.encrypted = true;
    return m;
}

inline ZipMember unix_member(std::string name, std::string data, std::uint32_t mode) {
    ZipMember m(std::move(name), std::move(data));
    m.unix_mode = mode;
    return m;
}

inline ZipMember member_sharing_data(std::string name, std::size_t earlier) {
    ZipMember m(std::move(name), "");
    m.data_of = earlier;
    return m;
}

// The zip format's CRC-32 of the bytes.
std::uint32_t crc32(const std::string& data);

// The members stored uncompressed, with a central directory in the same order.
std::string make_zip(const std::vector<ZipMember>& members);

// One stored member "big" of `data`, written the zip64 way: its sizes and offset only in the
// central entry's zip64 field, behind `gap` bytes of other data, and zip64 end records.
std::string zip64_zip(const std::string& data, std::size_t gap);

// How the first of two end records fails one of libzip's checks, so that libzip reads the
// directory of the second.
enum class FirstEndRecordFault {
    disk_number,       // it names disk 1
    entries_on_disk,   // its count on this disk differs from its total
    comment_length,    // its comment would run past the end of the file
    directory_size,    // its directory is a byte longer than its members
};

// An archive with two end records that lead to two directories of the same members: "Pagewell"
// and "inside", alike in names, sizes, CRCs and methods. In the first, "inside" has data of its
// own; in the second, which libzip reads, its local header and data lie inside Pagewell's data.
// Both directories can be read in full.
std::string two_end_record_zip(FirstEndRecordFault fault);

}  // namespace pw_test
