#include "exchange/html_parser_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace pagewell::exchange {

namespace {

constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);
constexpr std::uint32_t LARGE_CLASS = UINT32_MAX;

std::size_t aligned(std::size_t size) { return (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT; }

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
        std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[BLOCK_SIZE]);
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
