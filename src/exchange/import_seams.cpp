/*
 * Refuses every web page by throwing std::runtime_error, whatever the page holds.
 */
#include "exchange/import_seams.h"

#include <stdexcept>

namespace pagewell::exchange::seam {

std::string web_page_to_markdown(const std::string&) {
    throw std::runtime_error("Web pages cannot be imported yet.");
}

}  // namespace pagewell::exchange::seam
