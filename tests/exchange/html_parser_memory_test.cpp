#include "exchange/html_parser_memory.h"
#include "exchange/html_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

// The parser's pieces come from blocks up to a limit (16 MiB for a small page), then from the
// system's allocator again: those are freed one by one, and the tree then has to be freed as well.
// Under the address sanitizer a piece freed wrongly, or kept, fails the test.
TEST(HtmlParserMemory, PiecesPastTheLimitComeFromTheSystemAndGoBackToIt) {
    HtmlParserMemory memory(1000);
    const GumboOptions options = memory.options(kGumboDefaultOptions);
    const auto take = [&](std::size_t size) {
        void* piece = options.allocator(options.userdata, size);
        std::memset(piece, 0x5A, size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % alignof(std::max_align_t), 0u);
        return piece;
    };

    std::vector<void*> pieces;
    for (int i = 0; i < 100; ++i) pieces.push_back(take(static_cast<std::size_t>(1 + i * 7)));
    void* large = take(3u << 20);  // larger than a block: a block of its own
    EXPECT_TRUE(memory.all_in_blocks());
    for (void* piece : pieces) options.deallocator(options.userdata, piece);
    options.deallocator(options.userdata, large);
    EXPECT_TRUE(memory.all_in_blocks());

    std::vector<void*> outside;
    for (int i = 0; i < 20; ++i) outside.push_back(take(1u << 20));
    EXPECT_FALSE(memory.all_in_blocks());
    for (void* piece : outside) options.deallocator(options.userdata, piece);
    options.deallocator(options.userdata, nullptr);
}

// A page of little but tags makes the parser take about thirty times its size, past the blocks: the
// tree then lies partly in them and partly outside, and is freed in part. Its text must come
// through whole (and, under the address sanitizer, no piece be freed wrongly or kept).
TEST(HtmlParserMemory, APageThatOutgrowsTheBlocksParsesWhole) {
    std::string page;
    std::string text;
    for (int i = 0; i < 80000; ++i) {
        page += "<b>" + std::to_string(i) + "</b>";
        text += std::to_string(i);
    }
    const HtmlTree tree = HtmlTree::parse(page);
    EXPECT_EQ(tree.full_text(HtmlTree::ROOT), text);
}

}  // namespace
}  // namespace pagewell::exchange
