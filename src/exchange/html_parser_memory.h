#pragma once

// The HTML parser's memory for one parse. The parser allocates for every node, attribute and piece
// of text, and frees half of that again while it parses and the rest one by one when its tree goes:
// hundreds of thousands of calls for a page of a megabyte. Here its memory comes from large blocks
// in pieces, a free costs nothing, and the blocks all go back at once with this object.
//
// What the parser frees while it parses is not reused, so the blocks hold more than its tree: at
// most a fixed multiple of the page's size. Past that, allocations go to the system's allocator
// again and their frees with them, so a page never takes much more memory than without the blocks.

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace pagewell::exchange {

class HtmlParserMemory {
public:
    explicit HtmlParserMemory(std::size_t page_size);
    HtmlParserMemory(const HtmlParserMemory&) = delete;
    HtmlParserMemory& operator=(const HtmlParserMemory&) = delete;

    // `base` with this memory's allocator; valid while this object lives.
    GumboOptions options(GumboOptions base);

    // Whether everything the parser took came from the blocks: its tree then needs no freeing.
    bool all_in_blocks() const { return !outside_blocks_; }

private:
    static void* allocate(void* self, std::size_t size);
    static void deallocate(void* self, void* pointer);
    void* take(std::size_t size);
    bool in_blocks(const void* pointer) const;

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    // Where each block starts and ends, sorted by start, for telling the blocks' pieces from others.
    std::vector<std::pair<const std::byte*, const std::byte*>> ranges_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t in_blocks_total_ = 0;
    std::size_t limit_;
    bool outside_blocks_ = false;
};

}  // namespace pagewell::exchange
