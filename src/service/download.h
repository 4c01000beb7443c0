#pragma once

// The service client's file download: one file from the maker's web service, fetched through the
// client's session as one stream or, where the service serves byte ranges, as parallel ranges that
// each write in place into a pre-sized file. It reports throttled progress and stops on a signal;
// the caller owns what the user sees, retries, and removing a partial file. It writes no log lines.

#include "service/client.h"
#include "service/download_errors.h"
#include "service/form.h"
#include "service/http_session.h"
#include "service/ready_event.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pagewell::service {

// The download's counters and progress marks, in the order the caller knows them; `cancelled` is
// filled in at the end of the call.
struct DownloadState {
    std::int64_t downloadedSize = 0;     // bytes received and written, all parts together
    std::int64_t totalDownloadSize = 0;  // the first answer's Content-Length; 0 when unknown
    double transferSpeed = 0.0;          // smoothed, bytes per second
    double downloadPercentage = 0.0;     // 0.0 to 100.0; stays 0.0 while the total is unknown
    double lastProgressTime = 0.0;       // seconds since the epoch, of the last progress report
    std::int64_t lastProgressSize = 0;   // downloadedSize at that report
    std::optional<bool> cancelled;       // whether the stop signal was set when the call ended
};

// Called with downloadedSize, totalDownloadSize, transferSpeed and downloadPercentage. During a
// ranged transfer it runs on the part's thread while the download's lock is held: it must return
// quickly and must not call back into the download.
using DownloadProgressCallback = std::function<void(std::int64_t downloadedSize, std::int64_t totalDownloadSize,
                                                    double transferSpeed, double downloadPercentage)>;
// Called once with totalDownloadSize (0 when unknown), on the calling thread, before the transfer.
using DownloadTotalSizeCallback = std::function<void(std::int64_t totalDownloadSize)>;

struct DownloadOptions {
    StringMap payload;       // extra form fields, sent before the service's own
    http::Headers headers;   // extra request headers
    double connectTimeout = 10;  // seconds
    double readTimeout = 30;     // seconds: the longest wait for the headers and for each piece of a body
    std::size_t chunkSize = 65536;  // the largest piece written (and recorded) at a time
    int maxWorkers = 4;             // the most parallel parts; 0 or 1 means one stream
    const ReadyEvent* stopEvent = nullptr;  // another thread sets it to stop the download
    DownloadProgressCallback progressCallback;
    DownloadTotalSizeCallback totalSizeCallback;
};

// Downloads `url` (used unchanged) into `destinationPath`, making its folder when missing, and gives
// the final state with `cancelled` set. Blocks the calling thread.
//
// Raises the kinds of download_errors.h, DownloadFileError, the client's errors from a token refresh,
// and what a callback raised; the file is left in place on every failure and after a stop. Progress
// callbacks of a ranged transfer run on its part threads; an error a callback raises there reaches
// the caller as a std::runtime_error with its text.
DownloadState downloadFile(OrrinvaleApiClient& apiClient, const std::string& url,
                           const std::filesystem::path& destinationPath, const DownloadOptions& options = {});

}  // namespace pagewell::service
