#pragma once

// The depth of the tree the HTML parser really builds for a page (html, head and body not
// counted), parsed as the import parses it: to check the scan that runs before the parser.

#include <cstddef>
#include <string>

namespace pw_test {

std::size_t parsed_depth(const std::string& page);

}  // namespace pw_test
