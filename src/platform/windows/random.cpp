// The operating system's cryptographically secure random source, on Windows.

#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace pagewell::platform {

// Goes through the buffer in chunks and throws std::runtime_error at the first failed call, so a
// caller never receives a partly filled buffer. A count of zero skips the loop and returns an
// empty vector.
std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // One call takes at most a ULONG's worth.
        const std::size_t chunk = std::min<std::size_t>(count - filled, 0x40000000);
        // A null algorithm handle is valid here only together with
        // BCRYPT_USE_SYSTEM_PREFERRED_RNG, so the two arguments must change together.
        const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data() + filled, static_cast<ULONG>(chunk),
                                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            throw std::runtime_error(std::string("cannot read secure random bytes (status ") + code + ")");
        }
        filled += chunk;
    }
    return bytes;
}

}  // namespace pagewell::platform
