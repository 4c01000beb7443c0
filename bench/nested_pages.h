#pragma once

// Growth rows of the page-to-Markdown job for elements that make one line of all they hold
// (headings and definition terms), nested around a long text: the depth and the text both grow
// four times, so a copy of the text at every level would make the work grow sixteen times. And the
// deepest such page beside the same text in one element: the nesting must cost little beside it.

#include <string>
#include <vector>

namespace pagewell::bench {

struct PageRow {
    std::string key;    // the benchmark's name within "growth/"
    std::string label;  // the row's title
    std::string reference_label;
    std::string page;            // timed in the "pagewell" column
    std::string reference_page;  // timed in the reference column
};

std::vector<PageRow> nested_line_rows();

}  // namespace pagewell::bench
