#pragma once

// A zip archive whose one member unpacks to a great many zero bytes from a small deflate stream:
// made in memory in a moment, never unpacked by the test itself.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pw_update_test {

// The member "Pagewell", deflated, unpacking to `mebibytes` MiB of zeros; its sizes are written
// the zip64 way, so it may unpack to more than 4 GiB.
inline std::string zip_of_zeros(std::uint64_t mebibytes) {
    constexpr std::uint64_t MiB = 1 << 20;
    // One MiB deflated and flushed in full: the pieces of a stream of any length are all alike.
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::vector<unsigned char> zeros(MiB, 0), piece(MiB);
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    deflate(&stream, Z_FULL_FLUSH);
    piece.resize(piece.size() - stream.avail_out);
    deflateEnd(&stream);

    const std::uint64_t size = mebibytes * MiB;
    const std::uint64_t compressed = mebibytes * piece.size() + 2;  // and an empty final block
    const uLong crc_of_mib = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t i = 0; i < mebibytes; ++i)
        crc = crc32_combine(crc, crc_of_mib, static_cast<z_off_t>(MiB));

    std::string out;
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::string name = "Pagewell";
    const auto zip64_field = [&] {
        put(0x0001, 2);
        put(16, 2);
        put(size, 8);
        put(compressed, 8);
    };
    // What the local header and the central entry both say, from the flags to the extra field's
    // length.
    const auto member_fields = [&] {
        put(0, 2);
        put(8, 2);  // deflate
        put(0, 2);
        put(0x21, 2);
        put(crc, 4);
        put(0xFFFFFFFF, 4);
        put(0xFFFFFFFF, 4);
        put(name.size(), 2);
        put(20, 2);
    };
    put(0x04034b50, 4);
    put(45, 2);
    member_fields();
    out += name;
    zip64_field();
    for (std::uint64_t i = 0; i < mebibytes; ++i)
        out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    out += std::string("\x03\x00", 2);
    const std::uint64_t central = out.size();
    put(0x02014b50, 4);
    put(45, 2);
    put(45, 2);
    member_fields();
    put(0, 2);
    put(0, 2);
    put(0, 2);
    put(0, 4);
    put(0, 4);
    out += name;
    zip64_field();
    const std::uint64_t central_size = out.size() - central;
    put(0x06054b50, 4);
    put(0, 4);
    put(1, 2);
    put(1, 2);
    put(central_size, 4);
    put(central, 4);
    put(0, 2);
    return out;
}

}  // namespace pw_update_test
