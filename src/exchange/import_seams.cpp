#include "exchange/import_seams.h"

#include "store/names.h"
#include "text/percent.h"

#include <stdexcept>

namespace pagewell::exchange::seam {

std::string name_from_file_stem(std::string_view stem) {
    std::string name = store::normalize_name(text::percent_decode(stem));
    return name.empty() ? std::string("Untitled") : name;
}

std::string web_page_to_markdown(const std::string&) {
    throw std::runtime_error("Web pages cannot be imported yet.");
}

}  // namespace pagewell::exchange::seam
