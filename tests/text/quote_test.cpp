#include "text/quote.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

TEST(TextQuote, QuotedLiteral) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Main", "'Main'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "'it\\'s \"x\"'"},  // both quotes: single, its own quote escaped
        {"a\\b", "'a\\\\b'"},
        {"\t\n\r", "'\\t\\n\\r'"},
        {std::string("\0\x1b\x7f", 3), "'\\x00\\x1b\\x7f'"},
        {" main", "' main'"},
        {"\u00a0", "'\\xa0'"},
        {"\u00ad", "'\\xad'"},          // soft hyphen: format character
        {"\u200b\u2028\u3000", "'\\u200b\\u2028\\u3000'"},
        {"\ue000", "'\\ue000'"},        // private use
        {"\U000E0001", "'\\U000e0001'"},  // format character beyond the BMP
        {"\U0010FFFF", "'\\U0010ffff'"},  // unassigned
        {"\u00e9\u4e2d\U0001F600", "'\u00e9\u4e2d\U0001F600'"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_literal(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace pagewell::text
