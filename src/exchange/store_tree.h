#pragma once

// The export's view of the note store. Take a fresh one for each export: it reads the list of
// directories once, on the first subdirectory lookup, and keeps it for the rest of that walk.

#include "exchange/directory_tree.h"

namespace pagewell::exchange {

DirectoryTree store_directory_tree();

}  // namespace pagewell::exchange
