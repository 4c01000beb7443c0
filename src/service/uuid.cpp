/*
 * Makes UUIDs from random bytes and writes them as text; the hyphenated form is cut from the plain
 * one, so both show the same digits.
 */
#include "service/uuid.h"

#include "platform/platform.h"

#include <algorithm>
#include <stdexcept>

namespace pagewell::service {

Uuid random_uuid() {
    std::vector<std::uint8_t> bytes = platform::secure_random_bytes(16);
    // Checked before the copy, which would run past the array on more than 16 bytes.
    if (bytes.size() != 16)
        throw std::runtime_error("The secure random source gave too few bytes.");
    Uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    // The low four bits stay random: 0xAB becomes 0x4B.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are fixed: 0xFF becomes 0xBF.
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

std::string uuid_hex(const Uuid& uuid) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : uuid) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string uuid_text(const Uuid& uuid) {
    std::string hex = uuid_hex(uuid);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20);
}

}  // namespace pagewell::service
