/*
 * Counts written bytes and turns them into throttled progress reports. A piece is added under the
 * lock and then offered as a report, which goes out once the interval has passed or when forced.
 * The steady clock decides when a report is due and what the speed is, while the system clock only
 * supplies the time shown. The marks move only with a report, so each measured speed covers the
 * whole span since the previous one.
 */
#include "service/download_progress.h"

#include <algorithm>
#include <chrono>

namespace pagewell::service::download_detail {

ProgressMoment ProgressMoment::now() {
    using seconds = std::chrono::duration<double>;
    return {seconds(std::chrono::system_clock::now().time_since_epoch()).count(),
            seconds(std::chrono::steady_clock::now().time_since_epoch()).count()};
}

DownloadProgress::DownloadProgress() {
    mark_start();
}

void DownloadProgress::mark_start() {
    const ProgressMoment now = ProgressMoment::now();
    state.lastProgressTime = now.system_seconds;
    last_report_steady = now.steady_seconds;
}

void recordChunk(std::size_t chunkLength, const DownloadProgressCallback& progressCallback,
                 DownloadProgress& progress) {
    // Held through the callback as well, so reports from several parts come out one at a time,
    // each with figures that belong together.
    std::lock_guard lock(progress.lock);
    progress.state.downloadedSize += static_cast<std::int64_t>(chunkLength);
    emitProgress(progressCallback, progress);
}

void emitProgress(const DownloadProgressCallback& progressCallback, DownloadProgress& progress, bool force) {
    emitProgressAt(progressCallback, progress, force, ProgressMoment::now());
}

void emitProgressAt(const DownloadProgressCallback& progressCallback, DownloadProgress& progress, bool force,
                    const ProgressMoment& now) {
    DownloadState& state = progress.state;
    const double timeDiff = now.steady_seconds - progress.last_report_steady;
    if (!force && timeDiff < PROGRESS_INTERVAL_SECONDS)
        return;
    const auto bytesDiff = static_cast<double>(state.downloadedSize - state.lastProgressSize);
    // A forced report can fall on the same steady instant as the last mark, and the test avoids
    // dividing by zero.
    const double currentSpeed = timeDiff > 0 ? bytesDiff / timeDiff : 0.0;
    // The first speed is taken whole, since smoothing up from 0 would show only 30 % of it. Later,
    // 1000 before and 2000 measured give 700 + 600 = 1300.
    if (state.transferSpeed == 0.0)
        state.transferSpeed = currentSpeed;
    else
        state.transferSpeed = state.transferSpeed * PREVIOUS_SPEED_WEIGHT + currentSpeed * MEASURED_SPEED_WEIGHT;
    if (state.totalDownloadSize != 0)
        state.downloadPercentage =
            std::min(PERCENTAGE_CAP, static_cast<double>(state.downloadedSize) /
                                         static_cast<double>(state.totalDownloadSize) * 100.0);
    // The marks move before the callback runs, so one that throws is still throttled on the next
    // piece.
    state.lastProgressTime = now.system_seconds;
    progress.last_report_steady = now.steady_seconds;
    state.lastProgressSize = state.downloadedSize;
    if (progressCallback)
        progressCallback(state.downloadedSize, state.totalDownloadSize, state.transferSpeed, state.downloadPercentage);
}

}  // namespace pagewell::service::download_detail
