/*
 * Checks how version texts become lists of whole numbers and how those lists are ordered. A text
 * is split at its dots, each part is read as a signed decimal number of any length, and the parts
 * are compared from the left. One unreadable part makes the whole text fail with an exception.
 */
#include "updates/version.h"

#include <gtest/gtest.h>

#include <stdexcept>

using pagewell::updates::parse_version;

TEST(VersionTest, PartsCompareAsWholeNumbersAndAPrefixIsTheSmaller) {
    struct Case {
        const char* older;
        const char* newer;
    };
    const Case cases[] = {
        {"1.9", "1.10"},
        {"1.0.9", "1.0.10"},
        {"1.0", "1.0.0"},
        {"1.0.0", "1.0.1"},
        {"1.0", "1.0.1"},
        {"1", "1.0"},
        {"-1", "0"},
        {"-10.5", "-9.5"},
        {"0.1.99", "0.2"},
        // Parts of 30 digits: too long for any fixed-width integer.
        {"1.99999999999999999999999999999", "1.100000000000000000000000000000"},
        {"2.123456789012345678901234567890", "2.123456789012345678901234567891"},
        {"-123456789012345678901234567891", "-123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        // For "1.9" and "1.10" the first parts tie and 9 against 10 decides, although plain text
        // order would put "1.10" first.
        EXPECT_LT(parse_version(c.older), parse_version(c.newer)) << c.older << " < " << c.newer;
        EXPECT_GT(parse_version(c.newer), parse_version(c.older)) << c.newer << " > " << c.older;
        EXPECT_NE(parse_version(c.older), parse_version(c.newer));
    }
}

TEST(VersionTest, BlanksSignsAndLeadingZerosReadAsTheSameNumber) {
    for (const char* text : {"1.2", " 1.2 ", "01.2", "1. 2", "1 .2", "+1.2", "\t1.2\n", "1.\u00a002", "0001.+2"})
        EXPECT_EQ(parse_version(text), parse_version("1.2")) << text;
    // Zero carries no sign, so both texts give equal keys.
    EXPECT_EQ(parse_version("-0.0"), parse_version("0.0"));
    EXPECT_EQ(parse_version("1.000000000000000000000000000002"), parse_version("1.2"));

    auto key = parse_version(" 01.-2.300 ");
    ASSERT_EQ(key.size(), 3u);
    EXPECT_FALSE(key[0].negative());
    EXPECT_EQ(key[0].digits(), "1");
    EXPECT_TRUE(key[1].negative());
    EXPECT_EQ(key[1].digits(), "2");
    EXPECT_EQ(key[2].digits(), "300");
}

TEST(VersionTest, AnyPartThatIsNotADecimalNumberIsAValueError) {
    for (const char* text : {"1.2.3-beta", "1.0a", "1..2", "1.", "", "   ", ".1", "1.+", "1.- 2", "1.+-2", "1_0",
                             "1.2e3", "0x10", "1,2", "\u0661.2", "1.\u00bd"})
        EXPECT_THROW(parse_version(text), std::invalid_argument) << text;
}
