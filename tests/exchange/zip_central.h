#pragma once

// The central directory of a zip file read byte by byte, to check fields that libzip does not
// show (the general-purpose flags, the raw MS-DOS date and time, the host system).

#include <cstdint>
#include <string>
#include <vector>

namespace pw_test {

struct CentralEntry {
    std::string name;
    std::uint16_t made_by = 0;  // high byte: host system
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::uint32_t external_attributes = 0;

    int year() const { return 1980 + (dos_date >> 9); }
    int month() const { return (dos_date >> 5) & 0x0F; }
    int day() const { return dos_date & 0x1F; }
    int hour() const { return dos_time >> 11; }
    int minute() const { return (dos_time >> 5) & 0x3F; }
    int second() const { return (dos_time & 0x1F) * 2; }
};

// Throws std::runtime_error when the bytes hold no readable central directory.
std::vector<CentralEntry> read_central_directory(const std::string& zip_bytes);

}  // namespace pw_test
