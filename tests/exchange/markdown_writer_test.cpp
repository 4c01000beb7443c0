#include "counted_allocations.h"
#include "parsed_depth.h"
#include "random_pages.h"
#include "repeated_text.h"

#include "exchange/html_to_markdown.h"
#include "exchange/html_tree.h"
#include "exchange/markdown_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::exchange {
namespace {

// What the import makes of a page: its Markdown, or the refusal.
std::string converted(const std::string& page) {
    try {
        return html_to_markdown(page);
    } catch (const PageTooComplexError& error) {
        return std::string("refused: ") + error.what();
    }
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Digests of what pages made: "name digest" lines, read from the golden folder, or written there
// when PAGEWELL_WRITE_GOLDENS is set (to record the writer's output before a change that must not
// change it).
class Digests {
public:
    explicit Digests(const std::string& file) : path_(std::filesystem::path(PAGEWELL_EXCHANGE_GOLDEN_DIR) / file) {
        writing_ = std::getenv("PAGEWELL_WRITE_GOLDENS") != nullptr;
        if (writing_) return;
        std::ifstream in(path_);
        std::string name, digest;
        while (in >> name >> digest) expected_.emplace_back(name, digest);
    }
    ~Digests() {
        if (!writing_) return;
        std::ofstream out(path_, std::ios::binary);
        for (const auto& [name, digest] : written_) out << name << ' ' << digest << '\n';
    }

    // False, with the failure added, when `text` is not what the golden file holds for `name`.
    bool check(const std::string& name, const std::string& text) {
        const std::string digest = hex(pw_test::text_digest(text));
        if (writing_) {
            written_.emplace_back(name, digest);
            return true;
        }
        const std::size_t index = checked_++;
        if (index >= expected_.size() || expected_[index].first != name) {
            ADD_FAILURE() << path_ << " has no digest for " << name << " at line " << index + 1;
            return false;
        }
        if (expected_[index].second == digest) return true;
        ADD_FAILURE() << name << ": the Markdown differs from the golden one";
        return false;
    }

private:
    std::filesystem::path path_;
    bool writing_ = false;
    std::vector<std::pair<std::string, std::string>> expected_;
    std::vector<std::pair<std::string, std::string>> written_;
    std::size_t checked_ = 0;
};

// Pages of every kind of element, nested, misnested and left open, give byte for byte the Markdown
// they gave before the writer stopped copying text at each level. The Windows build's HTML parser
// (a newer gumbo) builds some of these pages' trees differently: its digests are its own.
TEST(MarkdownWriter, RandomPagesGiveTheMarkdownTheyGaveBefore) {
#ifdef _WIN32
    Digests digests("random_pages_markdown_windows.txt");
#else
    Digests digests("random_pages_markdown.txt");
#endif
    int failures = 0;
    for (std::uint64_t seed = 0; seed < 3000 && failures < 5; ++seed) {
        const std::string page = pw_test::random_page(seed);
        if (!digests.check("page-" + std::to_string(seed), converted(page))) {
            ++failures;
            ADD_FAILURE() << "page " << seed << ":\n" << page;
        }
    }
}

// One level of a page that nests elements of this kind: each inside an `object`, where the parser
// keeps nesting what it would otherwise close or restructure (a heading, a list item, a term, a
// link); table parts inside the table parts they need; a void element at each level of the objects.
// (The parser keeps one form, html and body element: for those, the objects nest.)
std::string nesting_level(std::string_view name) {
    const std::string tag(name);
    if (name == "table") return "<table><tr><td>";
    if (name == "thead" || name == "tbody" || name == "tfoot") return "<table><" + tag + "><tr><td>";
    if (name == "tr") return "<table><tr><td>";
    if (name == "td" || name == "th") return "<table><tr><" + tag + ">";
    if (name == "caption") return "<table><caption>";
    if (name == "a") return "<a href=\"http://x.y/\" title=\"t\"><object>";
    if (name == "img") return "<img src=\"p.png\" alt=\"A pic\"><object>";
    if (name == "input") return "<input type=\"checkbox\" checked><object>";
    return "<" + tag + "><object>";
}

struct DeepPage {
    std::string name;
    std::string page;
    std::size_t depth;  // of the tree the parser builds
};

// `level` as many times over as `most`, or as fit within the import's limit of 1000 levels where
// one is several deep in the parsed tree, around a long text with blanks, "*", "_" and "|" in it.
DeepPage deep_page(std::string name, const std::string& level, int most) {
    const std::size_t level_depth = pw_test::parsed_depth(pw_test::repeat(level, 2) + "x") / 2;
    const int levels = std::min<int>(most, static_cast<int>(990 / std::max<std::size_t>(level_depth, 1)));
    std::string page = "<body>" + pw_test::repeat(level, levels) + pw_test::repeat("long text *_| with blanks,  ", 7000);
    const std::size_t depth = pw_test::parsed_depth(page);
    return {std::move(name), std::move(page), depth};
}

// Each kind the writer treats nested 490 levels deep, and all of them in turn, each inside the one
// before (what one kind hands on, another takes), as deep as the import takes. Inside code all is
// its text, so the code kinds go innermost, around the text alone.
std::vector<DeepPage> deep_pages() {
    std::vector<DeepPage> pages;
    std::string every_kind;
    std::string code_kinds;
    for (std::string_view name : markdown_element_names()) {
        pages.push_back(deep_page("kind-" + std::string(name), nesting_level(name), 490));
        const bool code = name == "pre" || name == "code" || name == "kbd" || name == "samp";
        (code ? code_kinds : every_kind) += nesting_level(name);
    }
    pages.push_back(deep_page("every-kind-in-turn", every_kind, 1000));
    pages.back().page.insert(pages.back().page.find("long text"), code_kinds);
    return pages;
}

// Every kind the writer treats, nested hundreds of levels around a long text, gives the Markdown it
// gave before, and the writer allocates a few times the page and the Markdown, not the text once
// per level: text is copied as it is written out, and headings and terms are made one line once.
TEST(MarkdownWriter, EveryKindNestedDeepAroundALongTextIsWrittenWithoutACopyPerLevel) {
    Digests digests("deep_kinds_markdown.txt");
    for (const DeepPage& deep : deep_pages()) {
        SCOPED_TRACE(deep.name);
        const HtmlTree tree = HtmlTree::parse(deep.page);
        const NodeId body = tree.find_first(HtmlTree::ROOT, "body").value();
        std::string markdown;
        std::size_t allocated = 0;
        {
            pw_test::CountedAllocations counted;
            markdown = write_markdown(tree, body);
            allocated = counted.bytes();
        }
        EXPECT_GE(deep.depth, 490u);
        digests.check(deep.name, markdown);
        EXPECT_LE(allocated, 8 * (deep.page.size() + markdown.size()))
            << deep.depth << " levels deep, a page of " << deep.page.size() << " bytes, " << markdown.size()
            << " bytes of Markdown";
    }
}

}  // namespace
}  // namespace pagewell::exchange
