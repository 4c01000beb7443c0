#pragma once

// Caps the address space of the test process while it lives, so that a page or zip that makes
// the code blow up fails the test with an allocation error instead of exhausting the machine.
// It does nothing where the limit cannot apply: on Windows, and under the sanitizers, which
// reserve far more address space than they use.

#include <cstdint>

#if defined(__unix__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PW_ADDRESS_SPACE_LIMIT 1
#include <sys/resource.h>
#endif

namespace pw_test {

inline constexpr std::uint64_t ONE_GIB = 1ull << 30;

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t bytes) {
#ifdef PW_ADDRESS_SPACE_LIMIT
        if (getrlimit(RLIMIT_AS, &saved_) != 0) return;
        rlimit lowered = saved_;
        if (lowered.rlim_cur == RLIM_INFINITY || lowered.rlim_cur > bytes) lowered.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_AS, &lowered) == 0;
#else
        (void)bytes;
#endif
    }
    ~AddressSpaceLimit() {
#ifdef PW_ADDRESS_SPACE_LIMIT
        if (active_) setrlimit(RLIMIT_AS, &saved_);
#endif
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
#ifdef PW_ADDRESS_SPACE_LIMIT
    rlimit saved_{};
    bool active_ = false;
#endif
};

}  // namespace pw_test
