#include "exchange/html_parser_memory.h"
#include "exchange/html_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

// Pieces the parser frees are taken again for pieces of their size class, large ones go back to the
// system at once, and whatever the parser still holds goes with the memory object (under the
// address sanitizer a piece kept past it, or freed twice, fails the test).
TEST(HtmlParserMemory, FreedPiecesAreTakenAgainAndTheRestGoesWithTheMemory) {
    HtmlParserMemory memory;
    const GumboOptions options = memory.options(kGumboDefaultOptions);
    const auto take = [&](std::size_t size) {
        void* piece = options.allocator(options.userdata, size);
        std::memset(piece, 0x5A, size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % alignof(std::max_align_t), 0u);
        return piece;
    };

    std::vector<void*> pieces;
    for (int round = 0; round < 50; ++round) {
        for (std::size_t size : {1u, 16u, 17u, 200u, 1024u, 1025u, 5000u, 32768u}) pieces.push_back(take(size));
        for (void* piece : pieces) options.deallocator(options.userdata, piece);
        pieces.clear();
    }
    EXPECT_EQ(memory.held(), HtmlParserMemory::BLOCK_SIZE);

    const std::size_t before = memory.held();
    void* large = take(3u << 20);
    EXPECT_GT(memory.held(), before + (3u << 20));
    options.deallocator(options.userdata, large);
    EXPECT_EQ(memory.held(), before);
    options.deallocator(options.userdata, nullptr);

    // Left to the memory object: small pieces in several blocks and large ones.
    for (int i = 0; i < 3000; ++i) take(1000);
    take(100000);
    take(200000);
    EXPECT_GT(memory.held(), 3 * HtmlParserMemory::BLOCK_SIZE);
}

// A page of little but tags makes the parser take about thirty times its size, in many blocks and
// pieces taken again. Its text must come through whole (and, under the address sanitizer, no
// piece be freed wrongly or kept).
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
