/*
 * Parses the index of a zip archive by hand, so that tests see the stored bytes with no zip
 * library in between. The end record is found first and gives the entry count and the offset of
 * the first header. The loop then steps from header to header, and every number goes through one
 * bounds-checked little-endian reader.
 */
#include "zip_central.h"

#include <stdexcept>

namespace pw_test {

namespace {

// Takes the highest byte first, so the file bytes 50 4B 01 02 come out as 0x02014b50.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    if (at + static_cast<std::size_t>(bytes) > b.size()) throw std::runtime_error("zip record cut short");
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

std::vector<CentralEntry> read_central_directory(const std::string& zip) {
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) throw std::runtime_error("no end of central directory record");
    const std::uint32_t count = le(zip, end + 10, 2);
    std::size_t at = le(zip, end + 16, 4);
    std::vector<CentralEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (le(zip, at, 4) != 0x02014b50) throw std::runtime_error("bad central directory header");
        CentralEntry e;
        e.made_by = static_cast<std::uint16_t>(le(zip, at + 4, 2));
        e.flags = static_cast<std::uint16_t>(le(zip, at + 8, 2));
        e.method = static_cast<std::uint16_t>(le(zip, at + 10, 2));
        e.dos_time = static_cast<std::uint16_t>(le(zip, at + 12, 2));
        e.dos_date = static_cast<std::uint16_t>(le(zip, at + 14, 2));
        e.crc = le(zip, at + 16, 4);
        e.compressed_size = le(zip, at + 20, 4);
        e.size = le(zip, at + 24, 4);
        const std::uint32_t name_length = le(zip, at + 28, 2);
        const std::uint32_t extra_length = le(zip, at + 30, 2);
        const std::uint32_t comment_length = le(zip, at + 32, 2);
        e.external_attributes = le(zip, at + 38, 4);
        e.name = zip.substr(at + 46, name_length);
        entries.push_back(e);
        // Name, extra field and comment follow the 46 fixed bytes; leaving one length out would
        // misplace the next header.
        at += 46 + name_length + extra_length + comment_length;
    }
    return entries;
}

}  // namespace pw_test
