#pragma once

// Random (version 4) UUIDs from the operating system's secure random source.

#include <array>
#include <cstdint>
#include <string>

namespace pagewell::service {

using Uuid = std::array<std::uint8_t, 16>;

Uuid random_uuid();

// 32 lower-case hexadecimal digits, no hyphens.
std::string uuid_hex(const Uuid& uuid);
// The 36-character form: groups of 8, 4, 4, 4 and 12 lower-case digits joined by hyphens.
std::string uuid_text(const Uuid& uuid);

}  // namespace pagewell::service
