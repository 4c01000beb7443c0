// The update download: the thread "UpdaterDownload", its statuses, the whole-file retries around
// the service client's downloader, the progress handlers, cancellation and the wait for the end.

#include "updates/updater.h"

#include "logging/logging.h"
#include "platform/platform.h"
#include "service/download_errors.h"
#include "service/error_details.h"
#include "updates/archive_check.h"
#include "updates/download_address.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>

namespace pagewell::updates {

namespace fs = std::filesystem;

namespace {

constexpr const char* DOWNLOAD_THREAD_NAME = "UpdaterDownload";

double seconds_since_epoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool Updater::download_update(const std::string& url, const std::optional<service::StringMap>& payload,
                              const std::optional<std::string>& temp_name, bool invoke_error_events) {
    try {
        std::thread ended_thread;
        {
            // One lock over the decision and the thread it starts: a second caller waits here
            // and then finds this download running.
            std::lock_guard lock(thread_mutex_);
            if (download_thread_recorded_ && download_thread_alive_) {
                logging::root()->warn("Download already in progress.");
                return false;
            }
            // The last download's thread has cleared its flags, so it has nothing left to do but
            // return; it is joined below, once the lock is let go.
            ended_thread = std::move(download_thread_);
            if (temp_name && !temp_name->empty()) {
                std::lock_guard names(mutex_);
                temp_name_ = *temp_name;
            }
            stop_event_.clear();
            finished_ = false;
            set_failure_message("");
            download_percentage_ = 0.0;
            downloaded_size_ = 0;
            set_total_download_size(0);
            transfer_speed_ = 0.0;
            // The caller's map may change from now on; the download keeps what it holds now.
            const service::StringMap fields = payload.value_or(service::StringMap{});

            std::function<void()> body = [this, url, fields, invoke_error_events] {
                run_download_thread(url, fields, invoke_error_events);
            };
            download_thread_recorded_ = true;
            download_thread_alive_ = true;
            if (thread_starter)
                thread_starter(std::move(body));
            else
                download_thread_ = std::thread(std::move(body));
        }
        if (ended_thread.joinable())
            ended_thread.join();
        return true;
    } catch (...) {
        try {
            logging::root()->error("Failed to start updater download.\n{}", service::describe_current_exception());
        } catch (...) {
        }
        {
            std::lock_guard lock(thread_mutex_);
            download_thread_recorded_ = false;
            download_thread_alive_ = false;
        }
        _failWithStatus(UpdateFlags::UNKNOWN_ERROR, invoke_error_events);
        return false;
    }
}

bool Updater::download_thread_recorded() const {
    std::lock_guard lock(thread_mutex_);
    return download_thread_recorded_;
}

void Updater::run_download_thread(const std::string& url, const service::StringMap& payload,
                                  bool invoke_error_events) {
    logging::run_thread_body(DOWNLOAD_THREAD_NAME, [&] {
        {
            std::lock_guard lock(thread_mutex_);
            download_thread_id_ = std::this_thread::get_id();
        }
        _startDownloadLogic(url, payload, invoke_error_events);
    });
    {
        std::lock_guard lock(thread_mutex_);
        download_thread_recorded_ = false;
        download_thread_alive_ = false;
    }
    thread_ended_.notify_all();
}

void Updater::_startDownloadLogic(const std::string& url, const service::StringMap& payload,
                                  bool invoke_error_events) {
    if (stop_event_.is_set()) {
        // Stopped between the start and now: nothing of this download has happened yet.
        _cancelDownload();
    } else {
        try {
            set_update_status(UpdateFlags::INIT);
            // Whatever an earlier download left goes; what cannot be removed stays.
            platform::remove_tree(temp_dir_);
            fs::create_directories(temp_dir_);
            set_update_status(UpdateFlags::DOWNLOADING);
            {
                std::lock_guard lock(mutex_);
                download_time_ = seconds_since_epoch();
            }
            const service::DownloadState downloadStats = _downloadWithRetries(url, payload);
            _syncDownloadStats(downloadStats);
            if (stop_event_.is_set() || downloadStats.cancelled.value_or(false)) {
                _cancelDownload();
            } else if (!has_zip_end_record(dest_path())) {
                logging::root()->error("Downloaded update is not a zip archive: {}", platform::path_to_utf8(dest_path()));
                _failWithStatus(UpdateFlags::HTTP_ERROR, invoke_error_events);
            } else if (!check_zip_members(dest_path(), [this] { return stop_event_.is_set(); })) {
                // Stopped while the archive was checked, which takes long for a large one.
                _cancelDownload();
            } else {
                // Checked, since the installer would otherwise meet a member it cannot extract only
                // once this program has ended.
                set_update_status(UpdateFlags::CLEANING_UP);
                finished_ = true;
                download_percentage_ = 100.0;
                call_event(UpdateFlags::DOWNLOADED_SIZE_UPDATE);
                call_event(UpdateFlags::TRANSFER_SPEED_UPDATE);
                call_event(UpdateFlags::DOWNLOAD_PERCENTAGE_UPDATE);
                set_update_status(UpdateFlags::SUCCESSFUL);
            }
        } catch (...) {
            fail_with_current_error(invoke_error_events);
        }
    }
    // The record goes with the thread's end (run_download_thread), after the final status.
}

service::DownloadState Updater::_downloadWithRetries(const std::string& url, const service::StringMap& payload) {
    // The archive is installed as code: it comes over TLS, or from this machine.
    check_download_address(url);
    const int attemptCount = std::max(1, maxDownloadAttempts);
    for (int attempt = 0;; ++attempt) {
        if (stop_event_.is_set())
            return _cancelledDownloadStats();
        _removePartialDownload();
        if (attempt > 0)
            logging::root()->info("Retrying update download. Attempt {}/{}.", attempt + 1, attemptCount);
        try {
            service::DownloadOptions options;
            options.payload = payload;
            options.connectTimeout = connectTimeout;
            options.readTimeout = readTimeout;
            options.chunkSize = static_cast<std::size_t>(std::max(1, chunkSize));
            options.maxWorkers = max_workers;
            options.stopEvent = &stop_event_;
            options.progressCallback = [this](std::int64_t downloadedSize, std::int64_t totalDownloadSize,
                                              double transferSpeed, double downloadPercentage) {
                _handleDownloadProgress(downloadedSize, totalDownloadSize, transferSpeed, downloadPercentage);
            };
            options.totalSizeCallback = [this](std::int64_t totalDownloadSize) {
                _handleTotalDownloadSize(totalDownloadSize);
            };
            return service::downloadFile(*api_client_, url, dest_path(), options);
        } catch (const service::DownloadRequestError& error) {
            // Only what may pass by itself is tried again: a lost or refused connection, a time-out
            // and an incomplete transfer.
            const bool transient = dynamic_cast<const service::DownloadConnectionError*>(&error) ||
                                   dynamic_cast<const service::DownloadTimeoutError*>(&error) ||
                                   dynamic_cast<const service::IncompleteDownloadError*>(&error);
            if (!transient)
                throw;
            _removePartialDownload();
            if (stop_event_.is_set())
                return _cancelledDownloadStats();
            if (attempt + 1 >= attemptCount)
                throw;
            logging::root()->warn("Update download attempt {}/{} failed: {}", attempt + 1, attemptCount, error.what());
            const auto pause = std::chrono::duration<double>(std::max(0.0, retryDelay));
            if (stop_event_.wait_for(pause))
                return _cancelledDownloadStats();
        }
    }
}

service::DownloadState Updater::_cancelledDownloadStats() const {
    service::DownloadState stats;
    stats.downloadedSize = downloaded_size_;
    stats.totalDownloadSize = total_download_size().value_or(0);
    stats.transferSpeed = transfer_speed_;
    stats.downloadPercentage = download_percentage_;
    stats.cancelled = true;
    return stats;
}

void Updater::_cancelDownload() {
    finished_ = true;
    _removePartialDownload();
    // Through the setter whatever the caller asked of failures: a stop always reports itself.
    set_update_status(UpdateFlags::CANCELLED);
}

void Updater::_removePartialDownload() {
    const fs::path path = dest_path();
    try {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error)))
            return;
        fs::remove(path);
    } catch (...) {
        try {
            logging::root()->error("Failed to remove partial download: {}\n{}", platform::path_to_utf8(path),
                                   service::describe_current_exception());
        } catch (...) {
        }
    }
}

void Updater::_handleTotalDownloadSize(std::int64_t totalDownloadSize) {
    set_total_download_size(totalDownloadSize);
    call_event(UpdateFlags::TOTAL_DOWNLOAD_SIZE_UPDATE);
}

void Updater::_handleDownloadProgress(std::int64_t downloadedSize, std::int64_t totalDownloadSize,
                                      double transferSpeed, double downloadPercentage) {
    // All four first, so that every callback sees the counters of one report.
    downloaded_size_ = downloadedSize;
    set_total_download_size(totalDownloadSize);
    transfer_speed_ = transferSpeed;
    download_percentage_ = downloadPercentage;
    call_event(UpdateFlags::DOWNLOADED_SIZE_UPDATE);
    call_event(UpdateFlags::TRANSFER_SPEED_UPDATE);
    call_event(UpdateFlags::DOWNLOAD_PERCENTAGE_UPDATE);
}

void Updater::_syncDownloadStats(const std::optional<service::DownloadState>& downloadStats) {
    if (!downloadStats)
        return;
    downloaded_size_ = downloadStats->downloadedSize;
    set_total_download_size(downloadStats->totalDownloadSize);
    transfer_speed_ = downloadStats->transferSpeed;
    download_percentage_ = downloadStats->downloadPercentage;
}

void Updater::_failWithStatus(int status, bool invoke_error_events) {
    finished_ = true;
    _removePartialDownload();
    if (invoke_error_events)
        set_update_status(status);
    else
        update_status_ = status;
}

bool Updater::download_completed(const std::function<void()>& callback) {
    try {
        while (!finished_) {
            bool recorded = false;
            bool alive = false;
            {
                std::lock_guard lock(thread_mutex_);
                recorded = download_thread_recorded_;
                alive = download_thread_alive_;
            }
            if (!recorded) {
                logging::root()->error("download_completed called without an active download.");
                _failWithStatus(UpdateFlags::UNKNOWN_ERROR);
                break;
            }
            if (!alive) {
                logging::root()->error("Download thread stopped before updater reported completion.");
                _failWithStatus(UpdateFlags::UNKNOWN_ERROR);
                break;
            }
            if (callback) {
                try {
                    callback();
                } catch (...) {
                    logging::root()->error("Download completion callback failed.\n{}",
                                           service::describe_current_exception());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        }
        {
            std::unique_lock lock(thread_mutex_);
            // The download thread itself, from the callback of its final status, must not wait
            // for its own end.
            if (download_thread_recorded_ && download_thread_id_ != std::this_thread::get_id())
                thread_ended_.wait(lock, [this] { return !download_thread_alive_; });
        }
        return true;
    } catch (...) {
        try {
            logging::root()->error("Unexpected error while waiting for updater download to finish.\n{}",
                                   service::describe_current_exception());
        } catch (...) {
        }
        _failWithStatus(UpdateFlags::UNKNOWN_ERROR);
        return false;
    }
}

}  // namespace pagewell::updates
