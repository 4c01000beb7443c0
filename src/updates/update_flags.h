#pragma once

// The updater's integer codes. Statuses and event flags share one value space because both are
// keys of the same event map; statuses are stored and compared as plain integers.

namespace pagewell::updates::UpdateFlags {

// Failure statuses: exactly the integers -9 to -1.
inline constexpr int ACCESS_DENIED = -9;
inline constexpr int LOGIN_REQUIRED = -8;
inline constexpr int CANCELLED = -7;
inline constexpr int INCOMPLETE_DOWNLOAD = -6;
inline constexpr int HTTP_404_ERROR = -5;
inline constexpr int READ_TIMEOUT = -4;
inline constexpr int HTTP_ERROR = -3;
inline constexpr int CONNECTION_ERROR = -2;
inline constexpr int UNKNOWN_ERROR = -1;

// States.
inline constexpr int PREINIT = 0;
inline constexpr int INIT = 1;
inline constexpr int POST_INIT_REQUEST = 2;
inline constexpr int POST_OPEN_FILE = 3;
inline constexpr int DOWNLOADING = 4;
inline constexpr int CLEANING_UP = 5;
inline constexpr int SUCCESSFUL = 6;

// Progress events.
inline constexpr int TOTAL_DOWNLOAD_SIZE_UPDATE = 1001;
inline constexpr int DOWNLOADED_SIZE_UPDATE = 1002;
inline constexpr int DOWNLOAD_PERCENTAGE_UPDATE = 1003;
inline constexpr int TRANSFER_SPEED_UPDATE = 1004;

}  // namespace pagewell::updates::UpdateFlags
