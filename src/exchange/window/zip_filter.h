#pragma once

// The file type of both zip dialogs, the export's and the import's.

namespace pagewell::app {

inline constexpr const char* ZIP_FILTER = "Zip file (*.zip)|*.zip";

}  // namespace pagewell::app
