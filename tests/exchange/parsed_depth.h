#pragma once

// The shape of the tree the HTML parser really builds for a page, parsed as the import parses it:
// to check the scan that runs before the parser (measure_page in html_nesting.h). The depth leaves
// out html, head and body, as the scan does; elements and attributes count every element the tree
// holds.

#include "exchange/html_nesting.h"

#include <cstddef>
#include <string>

namespace pw_test {

pagewell::exchange::PageShape parsed_shape(const std::string& page);

// Where the scan of `page` (taken as the parser is given it) counts less than the tree the parser
// builds, as "depth: scanned 3, parsed 5"; empty when it counts as much or more everywhere. A page
// that the scan refuses with the import's limits is never parsed, and gives the empty text too.
std::string scan_shortfall(const std::string& page);

inline std::size_t parsed_depth(const std::string& page) { return parsed_shape(page).depth; }

}  // namespace pw_test
