/*
 * Checks lower and casefold against one table, then again under Turkish default locales, and
 * ascii_lower on its own. The locale test changes state of the whole process, so it puts the
 * locales back at its end.
 */
#include "text/case.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <clocale>
#include <string>

namespace pagewell::text {
namespace {

struct CaseRow {
    std::string in;
    std::string lowered;
    std::string folded;
};

// The sharp s shows why both results are listed: lowering keeps it, while folding turns it into
// "ss".
const CaseRow kRows[] = {
    {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2", "\u03c3\u03b1\u03c3"},  // final sigma lowers, folds plain
    {"\u0130", "i\u0307", "i\u0307"},                                     // grows to two code points
    {"\u212a", "k", "k"},                                                 // Kelvin sign
    {"Stra\u00dfe", "stra\u00dfe", "strasse"},
    {"IstanbuL", "istanbul", "istanbul"},
    {"\u00c4pfel \U00010400", "\u00e4pfel \U00010428", "\u00e4pfel \U00010428"},  // beyond the BMP
    {"", "", ""},
};

TEST(TextCase, FullMappings) {
    for (const CaseRow& row : kRows) {
        EXPECT_EQ(lower(row.in), row.lowered) << row.in;
        EXPECT_EQ(casefold(row.in), row.folded) << row.in;
    }
    // The UTF-32 overload grows as well, from two code points to three.
    EXPECT_EQ(lower(std::u32string(U"\u0130X")), U"i\u0307x");
}

TEST(TextCase, IndependentOfTheLocale) {
    // A Turkish default locale would lower "I" to a dotless i.
    const std::string saved_icu = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("tr_TR", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Gives null where the system lacks this locale; the test then runs with the ICU default alone
    // changed.
    const char* c_locale = std::setlocale(LC_ALL, "tr_TR.UTF-8");
    const std::string saved_c = c_locale ? std::setlocale(LC_ALL, nullptr) : "";

    EXPECT_EQ(lower("I\u0130"), "ii\u0307");
    EXPECT_EQ(casefold("I"), "i");

    if (c_locale) std::setlocale(LC_ALL, "C");
    uloc_setDefault(saved_icu.c_str(), &status);
}

TEST(TextCase, AsciiLowerFoldsOnlyAToZ) {
    EXPECT_EQ(ascii_lower("ABC xyz \u00c4\u0130"), "abc xyz \u00c4\u0130");
}

}  // namespace
}  // namespace pagewell::text
