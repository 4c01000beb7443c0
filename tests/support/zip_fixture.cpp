#include "support/zip_fixture.h"

namespace pw_test {

namespace {

std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::string make_zip(const std::vector<ZipMember>& members) {
    constexpr std::uint32_t dos_date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    std::string out;
    std::string central;
    struct Stored {
        std::uint32_t flags, crc, size, offset;
    };
    std::vector<Stored> stored;
    for (const ZipMember& m : members) {
        std::uint32_t flags = (m.utf8_flag ? 0x0800u : 0u) | (m.encrypted ? 0x0001u : 0u);
        std::uint32_t crc = crc32(m.data) ^ (m.wrong_crc ? 0x5A5A5A5Au : 0u);
        auto size = static_cast<std::uint32_t>(m.data.size());
        auto offset = static_cast<std::uint32_t>(out.size());
        if (m.data_of) {
            const Stored& earlier = stored.at(*m.data_of);
            flags = earlier.flags;
            crc = earlier.crc;
            size = earlier.size;
            offset = earlier.offset;
        }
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

}  // namespace pw_test
