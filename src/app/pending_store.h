#pragma once

// Every directory in the store's name order, read here until the store offers its own listing of
// directories (this file goes then, and the tree asks the store).

#include "store/records.h"

#include <vector>

namespace pagewell::app {

std::vector<store::Category> all_categories_in_name_order();

}  // namespace pagewell::app
