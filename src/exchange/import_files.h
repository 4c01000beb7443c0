#pragma once

// Import of the files and folders pasted from another program's file list.

#include <cstdint>
#include <string>
#include <vector>

namespace pagewell::exchange {

struct PastedImportResult {
    std::int64_t count = 0;  // notes made, over all entries
    // Loose entries not imported, by their last path component ("photo.jpg"), and files skipped
    // inside an imported folder or zip as its name + "/" + the path inside it ("Trip.zip/b.pdf"),
    // in the order met.
    std::vector<std::string> skipped;
};

// Each path (UTF-8 text), in order, into the directory `parent_id`: an existing folder, or any
// path whose suffix (leading dots not counting) is ".zip", is imported as a new directory (one
// transaction each, with the import's events); an existing regular file with a note suffix
// becomes one note in a transaction of its own, announced with "note_created" after the commit;
// anything else is skipped by name. The first failure ends the loop and reaches the caller;
// entries handled before it stay imported.
PastedImportResult import_files(const std::vector<std::string>& paths, std::int64_t parent_id);

}  // namespace pagewell::exchange
