#pragma once

// How deep the exchange lets what it imports nest: the elements of a web page, and the folders of
// an imported folder or zip (each becomes a directory of the store). One bound for both, so that
// everything an import makes can be walked, exported and shown at the same depth.

#include <cstddef>

namespace pagewell::exchange {

inline constexpr std::size_t MAX_NESTING_DEPTH = 1000;

}  // namespace pagewell::exchange
