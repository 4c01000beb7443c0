#include "counted_allocations.h"

#include "exchange/html_parser_memory.h"
#include "exchange/html_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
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

// The blocks of a parse that has ended serve the next parse on the same thread, up to 64 of them:
// pages converted one after another take their parser's memory from the system once, not anew for
// each page (fresh memory costs a page fault every 4 KiB).
TEST(HtmlParserMemory, TheBlocksOfAnEndedParseServeTheNextParseOnItsThread) {
    // The blocks a parse takes from the system's allocator (its large pieces come from malloc).
    const auto blocks_taken = [](const std::string& page) {
        pw_test::CountedAllocations counted;
        HtmlParserMemory memory;
        const GumboOptions options = memory.options(kGumboDefaultOptions);
        gumbo_parse_with_options(&options, page.data(), page.size());
        return counted.bytes() / HtmlParserMemory::BLOCK_SIZE;
    };
    std::string small_page;
    for (int i = 0; i < 20000; ++i) small_page += "<b>" + std::to_string(i) + "</b>";
    std::string large_page;
    for (int i = 0; i < 15; ++i) large_page += small_page;
    // A thread of its own starts with no blocks kept.
    std::thread([&] {
        const std::size_t small = blocks_taken(small_page);
        EXPECT_GE(small, 2u);
        EXPECT_EQ(blocks_taken(small_page), 0u);
        // The large page needs more blocks than are kept: it takes the small page's and new ones,
        // and the next time all but the 64 kept.
        const std::size_t large = blocks_taken(large_page) + small;
        ASSERT_GT(large, 80u);
        EXPECT_EQ(blocks_taken(large_page), large - 64);
    }).join();
}

}  // namespace
}  // namespace pagewell::exchange
