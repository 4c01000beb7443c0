// The operating system's cryptographically secure random source, on Linux.

#include "platform/platform.h"

#include <cerrno>
#include <system_error>

#include <sys/random.h>

namespace pagewell::platform {

std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // Large requests come back in parts, and a signal may interrupt the wait for entropy.
        const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::system_category(), "cannot read secure random bytes");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace pagewell::platform
