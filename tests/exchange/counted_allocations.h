#pragma once

// The bytes a piece of code allocates, counted: the test program's operator new adds every
// allocation of a thread to the counter that thread has running. Every copy of a text the code
// makes shows there, which a bound on time could not tell apart from a busy machine.

#include <cstddef>

namespace pw_test {

class CountedAllocations {
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    // The bytes asked for on this thread since this counter started.
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
    std::size_t* outer_;
};

}  // namespace pw_test
