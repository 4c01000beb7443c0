/*
 * Tests percent_decode: valid escapes become bytes read as UTF-8, bad sequences become U+FFFD, and
 * incomplete escapes stay as text.
 */
#include "text/percent.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

TEST(TextPercent, DecodesEachAsciiRunOnItsOwn) {
    struct Case {
        std::string in;
        std::string out;
    };
    // C3 and A9 would form one letter if joined across the character between them. The %00 result
    // needs a counted string, since a literal would end at its zero.
    const Case cases[] = {
        {"%41", "A"},
        {"a%2fb%2F", "a/b/"},
        {"100%25 %3Cdone%3E", "100% <done>"},
        {"%C3%A9t%C3%A9", "\u00e9t\u00e9"},
        {"%E9", "\uFFFD"},
        {"%E9%80", "\uFFFD"},                  // one maximal subpart, one replacement
        {"%C3\u00e9%A9", "\uFFFD\u00e9\uFFFD"},  // a non-ASCII character ends the run
        {"%F0%9F%98%80", "\U0001F600"},
        {"50% off", "50% off"},
        {"%", "%"},
        {"%4", "%4"},
        {"%g1%%41", "%g1%A"},
        {"%00", std::string(1, '\0')},
        {"Stra\u00dfe", "Stra\u00dfe"},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pagewell::text
