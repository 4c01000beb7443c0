// Generated passwords: the pool of each class, the errors, the length, and that every pool
// character is as likely as any other.

#include "editor/password_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using pagewell::editor::generate_password;
using pagewell::editor::password_pool;

const std::string LOWER = "abcdefghijklmnopqrstuvwxyz";
const std::string UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string DIGITS = "0123456789";
const std::string SYMBOLS = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

std::set<char> chars_of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(PasswordGenerator, ThePoolHoldsTheChosenClassesInTheirOrder) {
    EXPECT_EQ(password_pool(true, true, true, true), LOWER + UPPER + DIGITS + SYMBOLS);
    EXPECT_EQ(password_pool(true, true, true, true).size(), 94u);
    EXPECT_EQ(password_pool(false, true, false, true), UPPER + SYMBOLS);
    EXPECT_EQ(password_pool(true, false, true, false), LOWER + DIGITS);
    EXPECT_EQ(password_pool(false, false, false, false), "");
}

TEST(PasswordGenerator, EachClassAloneGivesItsOwnCharactersOnly) {
    struct Case {
        bool lower, upper, digits, symbols;
        const std::string& chars;
    };
    const Case cases[] = {
        {true, false, false, false, LOWER},
        {false, true, false, false, UPPER},
        {false, false, true, false, DIGITS},
        {false, false, false, true, SYMBOLS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        // Long enough that a class character never drawn would be a fault, not bad luck.
        const std::string password = generate_password(3000, c.lower, c.upper, c.digits, c.symbols);
        EXPECT_EQ(password.size(), 3000u);
        EXPECT_EQ(chars_of(password), chars_of(c.chars));
    }
}

TEST(PasswordGenerator, GivesExactlyTheAskedLength) {
    EXPECT_EQ(generate_password().size(), 12u);
    for (const int length : {1, 4, 128}) {
        const std::string password = generate_password(length);
        EXPECT_EQ(password.size(), static_cast<std::size_t>(length));
        EXPECT_EQ(password.find_first_not_of(LOWER + UPPER + DIGITS + SYMBOLS), std::string::npos) << password;
    }
    const std::string digits = generate_password(4, false, false, true, false);
    EXPECT_EQ(digits.find_first_not_of(DIGITS), std::string::npos) << digits;
}

TEST(PasswordGenerator, RefusesALengthBelowOneBeforeAnEmptyPool) {
    struct Case {
        int length;
        bool any_class;
        const char* message;
    };
    const Case cases[] = {
        {0, true, "Password length must be at least 1."},
        {-5, true, "Password length must be at least 1."},
        {0, false, "Password length must be at least 1."},
        {1, false, "Select at least one password character type."},
        {12, false, "Select at least one password character type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        try {
            generate_password(c.length, c.any_class, false, false, false);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// 10,000 passwords of 94 characters: every character is expected 10,000 times. A modulo bias, a
// missing or doubled pool character, or a generator that repeats itself between calls puts the
// chi-square statistic far above the threshold, which an unbiased source (93 degrees of freedom,
// mean 93, standard deviation about 13.6) passes except with a probability of about one in twenty
// million.
TEST(PasswordGenerator, EveryPoolCharacterIsEquallyLikely) {
    const std::string pool = password_pool(true, true, true, true);
    constexpr int passwords = 10000;
    constexpr int length = 94;
    std::array<long long, 256> counts{};
    for (int i = 0; i < passwords; ++i)
        for (const char c : generate_password(length))
            ++counts[static_cast<unsigned char>(c)];

    const double expected = double(passwords) * length / double(pool.size());
    double chi_square = 0;
    long long total = 0;
    for (const char c : pool) {
        const double count = double(counts[static_cast<unsigned char>(c)]);
        chi_square += (count - expected) * (count - expected) / expected;
        total += counts[static_cast<unsigned char>(c)];
        // One character alone: about 99.5 counts of standard deviation; 7 of them is generous.
        EXPECT_LT(std::abs(count - expected), 700.0) << "character " << c;
    }
    EXPECT_EQ(total, static_cast<long long>(passwords) * length) << "characters outside the pool";
    EXPECT_LT(chi_square, 185.0);
}

}  // namespace
