#pragma once

// Seeded made-up text for the benchmarks' inputs: the same sequence on every platform, so a seed
// always gives the same corpus and the same pages. Test data only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/seeded_random.h"

namespace pagewell::bench {

// The tests' seeded generator (splitmix64), with the draws the corpus and the pages need. Test
// data only.
class Rng : public pw_test::SeededRandom {
public:
    using SeededRandom::SeededRandom;
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool percent(int p) { return below(100) < static_cast<std::uint64_t>(p); }
    // Irwin-Hall: plain arithmetic, so no library function decides the sequence.
    double normal() {
        double sum = 0;
        for (int i = 0; i < 12; ++i) sum += unit();
        return sum - 6.0;
    }
};

class Words {
public:
    explicit Words(Rng& rng);

    // Ranks drawn with a roughly 1/rank law, as word frequencies are.
    const std::string& common();
    // A word of another script, with accents, ß, emoji or signs.
    const std::string& unicode();
    std::string word(bool unicode_text) { return unicode_text && rng_.percent(15) ? unicode() : common(); }

private:
    Rng& rng_;
    std::vector<std::string> vocabulary_;
};

// The first letter in upper case when it is one of a to z.
std::string capitalized(std::string w);

}  // namespace pagewell::bench
