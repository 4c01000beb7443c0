#pragma once

// Reversible file names: every file and folder the exchange writes is named after a note or a
// directory, and every imported file or folder names a note or a directory. A stem made by
// to_filename is accepted by Windows as it stands and reads back with from_filename to exactly
// the name it came from.

#include "exchange/directory_tree.h"
#include "store/records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pagewell::exchange {

// Name of a file or folder read back as a name when nothing is left of it.
inline constexpr const char* UNTITLED_NAME = "Untitled";

// "%" and the byte's code as two upper-case hexadecimal digits; `c` is below U+0080.
std::string escape_char(char c);

// The file name stem (no extension) of a note or directory name. Never fails; no length limit.
std::string to_filename(std::string_view name);

// The note or directory name that a file name stem stands for. Never fails.
std::string from_filename(std::string_view stem);

// The name under which a directory is exported: the product's name for the root, else the
// directory's stored name. A name, not yet a stem. Unknown ids raise the store's not-found error.
std::string export_name(const DirectoryTree& tree, std::int64_t category_id);

// ".md" for a checklist, ".txt" for every other note.
std::string note_file_extension(const store::Note& note);

}  // namespace pagewell::exchange
