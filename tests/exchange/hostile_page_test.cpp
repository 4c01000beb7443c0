// Pages built to make the HTML parser take unbounded time or memory: each must be refused before
// it is parsed, quickly and within an address space of 1 GiB, with the error the import shows.

#include "address_space_limit.h"
#include "import_fixture.h"
#include "parsed_depth.h"
#include "support/small_stack.h"

#include "exchange/html_nesting.h"
#include "exchange/html_parser_input.h"
#include "exchange/html_to_markdown.h"
#include "exchange/html_tree.h"
#include "exchange/import.h"
#include "store/schema.h"

#include "repeated_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#ifdef PW_ADDRESS_SPACE_LIMIT
#include <unistd.h>
#endif

namespace pagewell::exchange {
namespace {

using pw_test::numbered;
using pw_test::repeat;

const std::string TOO_DEEP = "The web page is nested too deeply (more than 1000 levels).";
const std::string TOO_MANY_ATTRIBUTES =
    "The web page has too many attributes on one tag (more than 1000).";
const std::string TOO_MANY_ELEMENTS = "The web page has too many elements (more than 1000000).";

std::string tag_with_attributes(int count) {
    std::string tag = "<p";
    for (int i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=1";
    return tag + ">x</p>";
}

// The error html_to_markdown raises for the page, or "" when it converts it.
std::string refusal(const std::string& page) {
    try {
        html_to_markdown(page);
        return "";
    } catch (const PageTooComplexError& error) {
        return error.what();
    }
}

TEST(HostilePages, DeepPagesBehindAttributeNamesThatLookLikeValuesAreRefused) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    // An attribute name may begin with "=" or a quote: nothing here opens a quoted value.
    for (const char* start : {"<p =\"x>", "<p ='x>", "<p/ =\"x>", "<p a=b =\"x>"}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(refusal(start + repeat("<span>", 20000)), TOO_DEEP);
    }
    EXPECT_EQ(refusal("<p =\"x>" + repeat("<span>", 100000)), TOO_DEEP);
}

TEST(HostilePages, MisnestedLinksAndListsAreCountedAsDeepAsTheParserBuildsThem) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    const std::string page = repeat("<a href><ul><ul><li>", 334);
    const std::size_t parsed = pw_test::parsed_depth(parser_input(page));
    ASSERT_GT(parsed, 1000u);
    constexpr std::size_t UNLIMITED = static_cast<std::size_t>(-1);
    EXPECT_GE(measure_page(parser_input(page), {UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED}).depth,
              parsed);
    EXPECT_EQ(refusal(page), TOO_DEEP);
    EXPECT_EQ(refusal(repeat("<a href><ul><ul><li>", 333)), "");
}

TEST(HostilePages, OneTagTakesAtMostAThousandAttributes) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    EXPECT_EQ(refusal(tag_with_attributes(1000)), "");
    EXPECT_EQ(refusal(tag_with_attributes(1001)), TOO_MANY_ATTRIBUTES);
    EXPECT_EQ(refusal(tag_with_attributes(40000)), TOO_MANY_ATTRIBUTES);
    // Repeated names count too: the parser compares each with all before it.
    EXPECT_EQ(refusal("<p" + repeat(" a", 1001) + ">"), TOO_MANY_ATTRIBUTES);
}

// Repeated html and body start tags hand their attributes to the one html or body element, which
// the parser searches for each name it adds: a page of them took time by the square of its size.
TEST(HostilePages, AttributesMergedIntoHtmlAndBodyCountAgainstTheCapOnOneTag) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    for (const std::string tag : {"html", "body"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(refusal("<p>x" + numbered("<" + tag + " a", "=1>", 1000)), "");
        EXPECT_EQ(refusal("<p>x" + numbered("<" + tag + " a", "=1>", 1001)), TOO_MANY_ATTRIBUTES);
        EXPECT_EQ(refusal(tag_with_attributes(600).replace(1, 1, tag) + "<" + tag + " b=1" +
                          numbered(" c", "=1", 400) + ">"),
                  TOO_MANY_ATTRIBUTES);
    }
    EXPECT_EQ(refusal("<p>x" + repeat("<html a=1 b=2>", 50000)), TOO_MANY_ATTRIBUTES);
}

// Without the nesting check the parser builds the whole depth of a page. Its tree is still taken
// apart, read and converted without recursion: on a thread with Windows' default stack of 1 MiB,
// nothing overflows.
TEST(HostilePages, DeepPagesConvertOnASmallStackWithTheNestingCheckOff) {
    constexpr std::size_t UNLIMITED = static_cast<std::size_t>(-1);
    const PageLimits unlimited{UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED};
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string page;
        std::string markdown;
    } pages[] = {
        {"framesets after a NUL", nul + repeat("<frameset>", 200000), ""},
        {"spans", repeat("<span>", 200000) + "deep", "deep"},
        {"emphasis", repeat("<b><i>", 2000) + "deep", repeat("***", 2000) + "deep" + repeat("***", 2000)},
    };
    for (const auto& [what, page, markdown] : pages) {
        SCOPED_TRACE(what);
        std::string converted;
        EXPECT_EQ(pw_test::run_with_stack(1u << 20, [&] { converted = html_to_markdown(page, unlimited); }), "");
        EXPECT_EQ(converted, markdown);
        EXPECT_EQ(refusal(page), TOO_DEEP);
    }
}

// The cap on elements, copies included: 65,536 and a quarter of the page's size, a million at most.
TEST(HostilePages, APageMakesAtMostAMillionElements) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    EXPECT_EQ(refusal(repeat("<br>", 1000001)), TOO_MANY_ELEMENTS);
    EXPECT_EQ(refusal(repeat("<br>", 999990)), "");
    // 900 formatting elements closed early are opened again in every paragraph: a 100 KB page
    // would make nine million copies, though it never nests deeper than 902.
    std::string reopened = "<p>";
    for (int i = 0; i < 900; ++i) reopened += "<b id=" + std::to_string(i) + ">";
    reopened += "</p>" + repeat("<p>x</p>", 10000);
    const PageShape shape = measure_page(parser_input(reopened), {});
    EXPECT_GT(shape.elements, 1000000u);
    EXPECT_LE(shape.depth, 902u);
    EXPECT_EQ(refusal(reopened), "The web page has too many elements (more than " +
                                     std::to_string(65536 + reopened.size() / 4) + ").");
    EXPECT_EQ(refusal(repeat("<p>x</p>", 20000)), "");
    // 60 paragraphs opening the 900 again: 54,000 copies, under the floor.
    EXPECT_EQ(refusal(reopened.substr(0, reopened.find("</p>") + 4) + repeat("<p>x</p>", 60)), "");
}

// The cap on attributes, copies included: 65,536 and a quarter of the page's size, two million at
// most. Each copy of an attribute takes a few hundred bytes in the parser and the page's tree.
TEST(HostilePages, APageMakesAttributesInProportionToItsSizeCopiesIncluded) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    // A formatting element with 1000 attributes, opened again in every paragraph: a 400 KB page
    // would make fifty million attributes (some 9 GB in the parser), a 24 KB one two million.
    std::string many = tag_with_attributes(1000);
    many = "<p><b" + many.substr(2, many.size() - 8) + "></p>";
    EXPECT_EQ(refusal(many + repeat("<p>x</p>", 60)), "");
    for (int paragraphs : {1990, 50000}) {
        const std::string page = many + repeat("<p>x</p>", paragraphs);
        EXPECT_EQ(refusal(page), "The web page has too many attributes (more than " +
                                     std::to_string(65536 + page.size() / 4) + ").");
    }
    // Attributes written out count the same: a page of little else is refused past the floor.
    const std::string written = repeat("<p" + repeat(" a", 999) + ">", 200);
    EXPECT_EQ(refusal(written), "The web page has too many attributes (more than " +
                                    std::to_string(65536 + written.size() / 4) + ").");
}

TEST(HostilePages, StrayTagsInsideDeepNestingTakeNoMemoryForErrors) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    // Every stray end tag is a parse error; the parser would copy the 999 open elements for each.
    EXPECT_EQ(html_to_markdown(repeat("<div>", 999) + "x" + repeat("</x>", 150000)), "x");
}

TEST(HostilePages, NestingThatWouldRepeatPrefixesBeyond64MiBIsRefused) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    // 990 quote prefixes on each of a million lines: 2 GB of text from a 1 MB page.
    EXPECT_EQ(refusal(repeat("<blockquote>", 990) + "<pre>" + std::string(1'000'000, '\n')),
              "The web page would make a note of more than 64 MiB.");
    // Every row padded to a thousand columns.
    EXPECT_EQ(refusal("<table><tr><td colspan=1000>x" + repeat("<tr><td>y", 30000)),
              "The web page would make a note of more than 64 MiB.");
    EXPECT_EQ(refusal(repeat("<blockquote>", 990) + repeat("<p>x", 1000)), "");
}

#ifdef PW_ADDRESS_SPACE_LIMIT
// The address space the process has taken so far, from /proc.
std::uint64_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}
#endif

// A page within the caps takes at most 64 times its size and 64 MB: pages whose conversion took
// more, the parser's tree beside the page's own, a text grown by doubling near its limit.
TEST(HostilePages, APageTakesAtMost64TimesItsSizeAnd64MB) {
#ifndef PW_ADDRESS_SPACE_LIMIT
    GTEST_SKIP() << "no address-space limit here";
#else
    const struct {
        const char* what;
        std::string page;
    } pages[] = {
        {"quotes around a million lines", repeat("<blockquote>", 990) + "<pre>" + std::string(1'000'000, '\n')},
        {"line breaks only", repeat("<br>", 100'000)},
        {"a table of two columns", "<table>" + repeat("<tr><td>a<td>b", 20'000)},
    };
    for (const auto& [what, page] : pages) {
        SCOPED_TRACE(what);
        pw_test::AddressSpaceLimit limit(address_space_now() + 64 * page.size() + (64u << 20));
        try {
            html_to_markdown(page);
        } catch (const PageTooComplexError&) {
            // Refused for the note it would make: within the room all the same.
        }
    }
#endif
}

class HostileZipTest : public pw_import_test::ImportTest {};

TEST_F(HostileZipTest, AZipOfADeepPageFailsTheImportAndLeavesNothing) {
    pw_test::AddressSpaceLimit limit(pw_test::ONE_GIB);
    // The second: a NUL, which the parser drops, then a million framesets, each inside the one before.
    for (const std::string& deep :
         {"<p =\"x>" + repeat("<span>", 100000), std::string(1, '\0') + repeat("<frameset>", 1000000)}) {
        pw_import_test::write_zip(path("deep.zip"),
                                  {pw_import_test::ZipMember("a.txt", "kept?"), pw_import_test::ZipMember("deep.html", deep)});
        try {
            import_notes(path("deep.zip"), store::ROOT_CATEGORY_ID);
            ADD_FAILURE() << "the deep page was imported";
        } catch (const PageTooComplexError& error) {
            EXPECT_EQ(error.what(), TOO_DEEP);
        }
        EXPECT_EQ(count_rows("category"), 1);
        EXPECT_EQ(count_rows("note"), 0);
    }
}

}  // namespace
}  // namespace pagewell::exchange
