#pragma once

// Stand-in for the conversion that the import borrows from a neighbouring module not yet in
// this tree: the web-page converter. It forwards to the real function once that module is here.

#include <string>
#include <string_view>

namespace pagewell::exchange::seam {

// A web page's text as Markdown (the web-page converter's html_to_markdown).
std::string web_page_to_markdown(const std::string& page);

}  // namespace pagewell::exchange::seam
