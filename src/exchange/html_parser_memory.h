#pragma once

// The HTML parser's memory for one parse. The parser allocates for every node, attribute and piece
// of text and frees its tree node by node, recursively: a deep enough page overflows the stack of
// whatever thread frees it. Here all of its memory comes from this object and goes back with it at
// once, so the tree is never freed by the parser, however deep it is.
//
// Small and middle-sized pieces are cut from large blocks; a piece the parser frees while it
// parses (a vector or a text outgrown, a token handled) is kept for the next piece of its size
// class, so the blocks hold about what the parser holds at its peak, not all it ever took. Large
// pieces come from the system's allocator one by one and go back to it when freed. The blocks of
// a parse that has ended are kept for the next parse on the same thread, up to 64 of them.

#include <gumbo.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace pagewell::exchange {

class HtmlParserMemory {
public:
    HtmlParserMemory() = default;
    HtmlParserMemory(const HtmlParserMemory&) = delete;
    HtmlParserMemory& operator=(const HtmlParserMemory&) = delete;
    ~HtmlParserMemory();

    // `base` with this memory's allocator; valid while this object lives.
    GumboOptions options(GumboOptions base);

    // The bytes held from the system now (blocks and large pieces).
    std::size_t held() const { return held_; }

    static constexpr std::size_t SMALL_STEP = 16;
    static constexpr std::size_t SMALL_LIMIT = 1024;     // up to here, classes SMALL_STEP apart
    static constexpr std::size_t MIDDLE_LIMIT = 32768;   // up to here, classes a power of two apart
    static constexpr std::size_t BLOCK_SIZE = 1u << 20;  // above MIDDLE_LIMIT, a piece of its own

private:
    struct Header;
    struct Large;
    struct Free {
        Free* next;
    };
    static constexpr std::size_t CLASSES = SMALL_LIMIT / SMALL_STEP + 5;  // 2, 4, 8, 16, 32 KiB

    static void* allocate(void* self, std::size_t size);
    static void deallocate(void* self, void* pointer);
    void* take(std::size_t size);
    void* take_large(std::size_t size);
    void give_back(void* pointer);
    void* cut(std::size_t size);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::array<Free*, CLASSES> free_{};
    Large* large_ = nullptr;  // a list of the large pieces still held
    std::size_t held_ = 0;
};

}  // namespace pagewell::exchange
