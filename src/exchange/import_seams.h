#pragma once

// Stand-ins for the two conversions that the import borrows from neighbouring modules not yet
// in this tree: the file-name reader and the web-page converter. Each forwards to the real
// function once that module is here.

#include <string>
#include <string_view>

namespace pagewell::exchange::seam {

// The name a file name stem stands for (the reversible file names' from_filename).
std::string name_from_file_stem(std::string_view stem);

// A web page's text as Markdown (the web-page converter's html_to_markdown).
std::string web_page_to_markdown(const std::string& page);

}  // namespace pagewell::exchange::seam
