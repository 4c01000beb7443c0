/*
 * Random output has no expected value, so these tests check properties that a working source meets
 * with near certainty: sizes, ranges, differences between draws, and every small value turning up.
 * The two refusals of edge input, zero bytes and a zero bound, are exact.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

namespace platform = pagewell::platform;

TEST(SecureRandomTest, BytesDifferAcrossCallsAndFillLargeRequests) {
    EXPECT_TRUE(platform::secure_random_bytes(0).empty());

    const auto first = platform::secure_random_bytes(32);
    const auto second = platform::secure_random_bytes(32);
    ASSERT_EQ(first.size(), 32u);
    // Two equal draws of 32 bytes have a chance of 1 in 2 to the power 256, so equality means a
    // broken source.
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::all_of(first.begin(), first.end(), [&](std::uint8_t b) { return b == first[0]; }));

    // Well past one read of the kernel's source; an unfilled tail would stay zero.
    const auto large = platform::secure_random_bytes(40 * 1024 * 1024);
    ASSERT_EQ(large.size(), 40u * 1024 * 1024);
    const auto tail = large.end() - 4096;
    EXPECT_FALSE(std::all_of(tail, large.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(SecureRandomTest, BelowStaysInRangeAndReachesEveryValue) {
    // A bound of 1 leaves 0 as the only result. The two largest do not fit a signed 64-bit number,
    // so signed arithmetic on the way would show here.
    const std::uint64_t bounds[] = {1, 2, 6, 62, 1000003, (std::uint64_t{1} << 63) + 1,
                                    std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t bound : bounds)
        for (int i = 0; i < 200; ++i)
            EXPECT_LT(platform::secure_random_below(bound), bound) << bound;

    std::set<std::uint64_t> seen;
    // The chance that 2000 draws miss a given one of the six values is (5/6)^2000, about 10 to the
    // power -158.
    for (int i = 0; i < 2000; ++i)
        seen.insert(platform::secure_random_below(6));
    EXPECT_EQ(seen, (std::set<std::uint64_t>{0, 1, 2, 3, 4, 5}));

    EXPECT_THROW(platform::secure_random_below(0), std::invalid_argument);
}
