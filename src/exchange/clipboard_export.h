#pragma once

// The files a cut or copy puts on the clipboard beside the program's own entry, so that other
// programs (and copies of the program on another database) can paste the notes as files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pagewell::exchange {

// Empties `folder` (removed with everything in it, going on past what cannot be removed and never
// following a link out of it), makes it anew with any missing parents, then writes into it:
// - kind "category": the directory of the first id as one subfolder with its whole tree; the
//   result is that subfolder alone;
// - any other kind: one file per note among `ids`, in ascending id order (not the order given;
//   ids without a note are passed over), named after the note with " (2)", " (3)", ... before the
//   extension when the disk already has the name, each with the note's modification time.
// Returns the paths written, in writing order. What could not be removed makes the creation fail
// with an already-exists error; every other failure reaches the caller too, files written before
// it staying in the folder.
std::vector<std::filesystem::path> export_for_clipboard(const std::string& kind, const std::vector<std::int64_t>& ids,
                                                        const std::filesystem::path& folder);

}  // namespace pagewell::exchange
