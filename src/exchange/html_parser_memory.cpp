#include "exchange/html_parser_memory.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

namespace pagewell::exchange {

namespace {

constexpr std::size_t BLOCK_SIZE = 1u << 20;
constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);
// Over a whole parse the parser takes about twelve times the size of an ordinary page, and up to
// forty times for one made of little but tags: the blocks serve the first in full, the second in part.
constexpr std::size_t PAGE_MULTIPLE = 16;
constexpr std::size_t LEAST_LIMIT = 16u << 20;

std::size_t aligned(std::size_t size) { return (size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT; }

}  // namespace

HtmlParserMemory::HtmlParserMemory(std::size_t page_size)
    : limit_(std::max(LEAST_LIMIT, page_size * PAGE_MULTIPLE)) {
    // Every block is at least BLOCK_SIZE and together they stay within the limit.
    blocks_.reserve(limit_ / BLOCK_SIZE);
    ranges_.reserve(limit_ / BLOCK_SIZE);
}

GumboOptions HtmlParserMemory::options(GumboOptions base) {
    base.allocator = &HtmlParserMemory::allocate;
    base.deallocator = &HtmlParserMemory::deallocate;
    base.userdata = this;
    return base;
}

void* HtmlParserMemory::allocate(void* self, std::size_t size) { return static_cast<HtmlParserMemory*>(self)->take(size); }

void HtmlParserMemory::deallocate(void* self, void* pointer) {
    auto* memory = static_cast<HtmlParserMemory*>(self);
    if (pointer != nullptr && !memory->in_blocks(pointer)) std::free(pointer);
}

void* HtmlParserMemory::take(std::size_t size) {
    size = aligned(std::max<std::size_t>(size, 1));
    if (size > left_) {
        const std::size_t block_size = std::max(BLOCK_SIZE, size);
        // No exception may leave here: it would unwind through the parser's C frames. A block the
        // system refuses leaves the piece to malloc, which reports the failure as it always did, and
        // the lists of blocks have their room from the start.
        std::unique_ptr<std::byte[]> block;
        if (in_blocks_total_ + block_size <= limit_) block.reset(new (std::nothrow) std::byte[block_size]);
        if (!block) {
            outside_blocks_ = true;
            return std::malloc(size);
        }
        blocks_.push_back(std::move(block));
        const std::byte* start = blocks_.back().get();
        const auto at = std::upper_bound(ranges_.begin(), ranges_.end(), start, [](const std::byte* p, const auto& range) {
            return std::less<const std::byte*>()(p, range.first);
        });
        ranges_.insert(at, {start, start + block_size});
        in_blocks_total_ += block_size;
        next_ = blocks_.back().get();
        left_ = block_size;
    }
    void* piece = next_;
    next_ += size;
    left_ -= size;
    return piece;
}

bool HtmlParserMemory::in_blocks(const void* pointer) const {
    const auto* p = static_cast<const std::byte*>(pointer);
    const std::less<const std::byte*> before;
    // The last block that starts at or before the pointer.
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), p,
                                  [&](const std::byte* q, const auto& range) { return before(q, range.first); });
    if (after == ranges_.begin()) return false;
    --after;
    return before(p, after->second);
}

}  // namespace pagewell::exchange
