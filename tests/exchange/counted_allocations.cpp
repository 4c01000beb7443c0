/*
 * Replaces the program's operator new and delete with malloc and free, and adds the requested
 * sizes to the counter running on the calling thread. Counters nest: each remembers the one before
 * it and hands its bytes on when it ends, so they must end in reverse order on the thread that
 * started them.
 */
#include "counted_allocations.h"

#include <cstdlib>
#include <new>

namespace pw_test {
namespace {

thread_local std::size_t* counting = nullptr;

// malloc(0) may return null, which operator new would take for a lack of memory, so at least 1
// byte is requested.
void* allocate(std::size_t size) {
    if (counting != nullptr) *counting += size;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

CountedAllocations::CountedAllocations() : outer_(counting) { counting = &bytes_; }

CountedAllocations::~CountedAllocations() {
    // With 100 bytes outside and 40 inside, the outer counter ends at 140.
    if (outer_ != nullptr) *outer_ += bytes_;
    counting = outer_;
}

}  // namespace pw_test

// The whole test program allocates through these; only a thread with a counter running counts.
void* operator new(std::size_t size) {
    if (void* data = pw_test::allocate(size)) return data;
    throw std::bad_alloc();
}
// Goes through the single-object form, so the size is counted once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return pw_test::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return pw_test::allocate(size); }
void operator delete(void* data) noexcept { std::free(data); }
void operator delete[](void* data) noexcept { std::free(data); }
void operator delete(void* data, std::size_t) noexcept { std::free(data); }
void operator delete[](void* data, std::size_t) noexcept { std::free(data); }
void operator delete(void* data, const std::nothrow_t&) noexcept { std::free(data); }
void operator delete[](void* data, const std::nothrow_t&) noexcept { std::free(data); }
