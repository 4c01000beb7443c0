#pragma once

// How an import tells the user what it left out.

#include <string>
#include <vector>

namespace pagewell::exchange {

// The importable suffixes as the user reads them: ".txt, .md, .markdown, .text, .html, .htm".
std::string note_file_types_text();

// "Skipped " + the count + " file(s) that aren't " + the suffixes + ": " + the first ten names
// joined with ", ", and ", ..." after them only when there were more than ten.
std::string skipped_files_text(const std::vector<std::string>& skipped);

}  // namespace pagewell::exchange
