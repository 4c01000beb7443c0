#pragma once

// The progress of one download, shared by its transfer threads: the byte counter under the
// download's one lock, and the throttled report with its smoothed speed and capped percentage.

#include "service/download.h"

#include <cstddef>
#include <mutex>

namespace pagewell::service::download_detail {

inline constexpr double PROGRESS_INTERVAL_SECONDS = 0.2;
inline constexpr double PREVIOUS_SPEED_WEIGHT = 0.7;
inline constexpr double MEASURED_SPEED_WEIGHT = 0.3;
inline constexpr double PERCENTAGE_CAP = 100.0;

// A moment on two clocks: the system clock gives the reported lastProgressTime, the steady one the
// intervals, so that setting the system clock back neither holds the reports up nor skews the speed.
struct ProgressMoment {
    double system_seconds = 0.0;
    double steady_seconds = 0.0;

    static ProgressMoment now();
};

struct DownloadProgress {
    DownloadState state;
    std::mutex lock;  // every change of downloadedSize and every report during the transfer
    double last_report_steady = 0.0;  // the steady twin of state.lastProgressTime

    // The state as made at the start of a call: lastProgressTime is now.
    DownloadProgress();
    // Sets lastProgressTime to now: the first speed is measured from here.
    void mark_start();
};

// Counts one written piece and reports when a report is due; takes the lock.
void recordChunk(std::size_t chunkLength, const DownloadProgressCallback& progressCallback,
                 DownloadProgress& progress);

// Updates speed, percentage and marks and calls the callback, unless less than the interval has
// passed since the last report and `force` is false. The caller holds the lock, or no transfer
// thread runs any more.
void emitProgress(const DownloadProgressCallback& progressCallback, DownloadProgress& progress, bool force = false);
void emitProgressAt(const DownloadProgressCallback& progressCallback, DownloadProgress& progress, bool force,
                    const ProgressMoment& now);

}  // namespace pagewell::service::download_detail
