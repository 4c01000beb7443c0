#include "exchange/html_parser_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PW_ASAN_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PW_ASAN_POISONING 1
#endif
#endif
#ifdef PW_ASAN_POISONING
#include <sanitizer/asan_interface.h>
#endif

namespace pagewell::exchange {

namespace {

constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);
constexpr std::uint32_t LARGE_CLASS = UINT32_MAX;

std::size_t aligned(std::size_t size) { return (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT; }

// The blocks of parses that have ended, kept for the next parse on the same thread, up to what one
// parse of a page of a few megabytes takes. Given back, they would come again as fresh pages at a
// page fault every 4 KiB: the C library hands the top of its heap back to the system once it
// passes a few tens of megabytes, so a page a little larger than another took its parse's memory
// anew each time and cost several times more, and a run of small pages took a fresh block each.
constexpr std::size_t MAX_SPARE_BLOCKS = 64;
thread_local std::vector<std::unique_ptr<std::byte[]>> spare_blocks;

// Under the address sanitizer a spare block is out of bounds: a piece used after its parse ended
// is reported as if the block had been freed.
void set_spare(std::byte* block, bool spare) {
#ifdef PW_ASAN_POISONING
    if (spare) {
        ASAN_POISON_MEMORY_REGION(block, HtmlParserMemory::BLOCK_SIZE);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(block, HtmlParserMemory::BLOCK_SIZE);
    }
#else
    (void)block;
    (void)spare;
#endif
}

}  // namespace

// In front of every piece: its size class, so that a freed piece finds its list.
struct alignas(ALIGNMENT) HtmlParserMemory::Header {
    std::uint32_t size_class;
};

// In front of the header of a large piece: its place in the list of large pieces.
struct alignas(ALIGNMENT) HtmlParserMemory::Large {
    Large* before;
    Large* after;
    std::size_t size;
};

namespace {

// The class of a piece of `size` bytes and the size every piece of that class has.
struct SizeClass {
    std::uint32_t index;
    std::size_t size;
};

SizeClass size_class(std::size_t size) {
    constexpr std::size_t step = HtmlParserMemory::SMALL_STEP;
    if (size <= HtmlParserMemory::SMALL_LIMIT) {
        const std::size_t steps = std::max<std::size_t>(1, (size + step - 1) / step);
        return {static_cast<std::uint32_t>(steps - 1), steps * step};
    }
    std::uint32_t index = HtmlParserMemory::SMALL_LIMIT / step;
    std::size_t bound = 2 * HtmlParserMemory::SMALL_LIMIT;
    while (bound < size) {
        bound *= 2;
        ++index;
    }
    return {index, bound};
}

}  // namespace

HtmlParserMemory::~HtmlParserMemory() {
    for (Large* large = large_; large != nullptr;) {
        Large* after = large->after;
        std::free(large);
        large = after;
    }
    try {
        spare_blocks.reserve(MAX_SPARE_BLOCKS);
    } catch (const std::bad_alloc&) {
        return;  // the blocks go with the memory object instead
    }
    for (std::unique_ptr<std::byte[]>& block : blocks_) {
        if (spare_blocks.size() >= MAX_SPARE_BLOCKS) break;
        set_spare(block.get(), true);
        spare_blocks.push_back(std::move(block));
    }
}

GumboOptions HtmlParserMemory::options(GumboOptions base) {
    base.allocator = &HtmlParserMemory::allocate;
    base.deallocator = &HtmlParserMemory::deallocate;
    base.userdata = this;
    return base;
}

void* HtmlParserMemory::allocate(void* self, std::size_t size) {
    return static_cast<HtmlParserMemory*>(self)->take(size);
}

void HtmlParserMemory::deallocate(void* self, void* pointer) {
    if (pointer != nullptr) static_cast<HtmlParserMemory*>(self)->give_back(pointer);
}

// No exception may leave here or below: it would unwind through the parser's C frames. A
// failure to get memory gives a null pointer, as the system's allocator would.
void* HtmlParserMemory::take(std::size_t size) {
    if (size > MIDDLE_LIMIT) return take_large(size);
    const SizeClass kind = size_class(size);
    void* data = nullptr;
    if (Free* free = free_[kind.index]) {
        free_[kind.index] = free->next;
        data = free;
    } else {
        auto* header = static_cast<Header*>(cut(sizeof(Header) + kind.size));
        if (header == nullptr) return take_large(size);
        header->size_class = kind.index;
        data = header + 1;
    }
    return data;
}

void* HtmlParserMemory::cut(std::size_t size) {
    if (size > left_) {
        std::unique_ptr<std::byte[]> block;
        if (!spare_blocks.empty()) {
            block = std::move(spare_blocks.back());
            spare_blocks.pop_back();
            set_spare(block.get(), false);
        } else {
            block.reset(new (std::nothrow) std::byte[BLOCK_SIZE]);
        }
        if (!block) return nullptr;
        try {
            blocks_.push_back(std::move(block));
        } catch (...) {
            return nullptr;
        }
        held_ += BLOCK_SIZE;
        next_ = blocks_.back().get();
        left_ = BLOCK_SIZE;
    }
    void* piece = next_;
    next_ += size;
    left_ -= size;
    return piece;
}

void* HtmlParserMemory::take_large(std::size_t size) {
    const std::size_t total = sizeof(Large) + sizeof(Header) + aligned(size);
    if (total < size) return nullptr;
    auto* large = static_cast<Large*>(std::malloc(total));
    if (large == nullptr) return nullptr;
    large->before = nullptr;
    large->after = large_;
    large->size = total;
    if (large_ != nullptr) large_->before = large;
    large_ = large;
    held_ += total;
    auto* header = reinterpret_cast<Header*>(large + 1);
    header->size_class = LARGE_CLASS;
    return header + 1;
}

void HtmlParserMemory::give_back(void* pointer) {
    Header* header = static_cast<Header*>(pointer) - 1;
    if (header->size_class != LARGE_CLASS) {
        auto* free = static_cast<Free*>(pointer);
        free->next = free_[header->size_class];
        free_[header->size_class] = free;
        return;
    }
    Large* large = reinterpret_cast<Large*>(header) - 1;
    if (large->before != nullptr) large->before->after = large->after;
    if (large->after != nullptr) large->after->before = large->before;
    if (large_ == large) large_ = large->after;
    held_ -= large->size;
    std::free(large);
}

}  // namespace pagewell::exchange
