#pragma once

// The object through which the notes program keeps itself up to date: it holds the running
// version and the service client, names its download folder and archive, and carries the status,
// the download state and the registered event callbacks.
//
// The GUI thread, the update-check threads and the download thread all read these fields, so each
// is read and written as a whole value (atomics, or the object's lock for texts and maps).

#include "service/client.h"
#include "service/download.h"
#include "updates/update_flags.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pagewell::updates {

class Updater;

// One registered callback; it receives the updater. Extra values are bound into the callable.
struct Event {
    std::function<void(Updater&)> function;
};

// A newer version that the service offers.
struct AvailableUpdate {
    std::string version;  // as the service wrote it, outer blanks included
    service::Json url;    // as received; the download reads it
    std::string message;  // the changelog as plain text, empty when there is none
};

// The installer's command line (its path, this process's id, the download folder, the install
// folder, the restart flag) and the folder it installs into.
struct FinalizeUpdateCommand {
    std::vector<std::string> command;
    std::filesystem::path install_dir;
};

// What an update check found: it failed, the program is up to date, or a newer version exists.
struct UpdateCheckResult {
    enum class Outcome { Failed, UpToDate, NewerVersion };
    Outcome outcome = Outcome::Failed;
    std::optional<AvailableUpdate> update;  // for NewerVersion only
};

// The update checks and the download run on threads that the updater owns. Nothing waits for them
// while it lives; when it goes it stops them and joins them (see the destructor), so none of them
// outlives it and none is ever detached: with mingw-w64's thread library a detached thread, started
// while others start and end, now and then never gets to report back.
class Updater {
public:
    // Keeps both; names the download folder (the user's temporary folder, "temp-PW", the client's
    // product name) and a random archive name. Touches no file and contacts nothing.
    Updater(std::string version, std::shared_ptr<service::OrrinvaleApiClient> apiClient);
    // Sets the stop signal, closes the client's HTTP session when a check is still under way (the
    // updater is the client's one user, and the program is ending), then joins every thread: a
    // stopped transfer ends within a second, a cut check at once.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    const std::string& version() const { return version_; }
    const std::shared_ptr<service::OrrinvaleApiClient>& apiClient() const { return api_client_; }

    // File name of the downloaded archive: a version-4 UUID in its 36-character form.
    std::string temp_name() const;
    // The download folder; not created here.
    const std::filesystem::path& temp_dir() const { return temp_dir_; }
    // temp_dir joined with temp_name.
    std::filesystem::path dest_path() const;

    bool finished() const { return finished_; }
    double download_percentage() const { return download_percentage_; }
    std::int64_t downloaded_size() const { return downloaded_size_; }
    std::optional<std::int64_t> total_download_size() const;
    double transfer_speed() const { return transfer_speed_; }
    std::optional<double> download_time() const;
    std::string failureMessage() const;

    int update_status() const { return update_status_; }
    // Stores the status and fires its event, also when the status already had that value.
    void set_update_status(int status);
    std::size_t event_count() const;

    // Registers `function` for the flag, replacing an earlier registration; on firing it gets the
    // updater and then the extra values, copied now.
    template <class Function, class... Args>
    void set_event(int flag, Function function, Args... eventArgs) {
        register_event(flag, [&]() {
            return Event{[function = std::move(function), ... args = std::move(eventArgs)](Updater& updater) {
                function(updater, args...);
            }};
        });
    }
    // Fire the event of the current status, or of the flag, if one is registered. The callback runs
    // on the calling thread with no lock held; a callback that fails is logged and goes no further.
    void call_current_event();
    void call_event(int flag);

    // Stops a running download: sets the stop event and `finished`, then the status CANCELLED,
    // whose event fires before this returns. Does nothing when no download is recorded.
    void stop();
    bool stop_requested() const { return stop_event_.is_set(); }

    // Asks the service for the newest version and compares it with this program's; blocks for the
    // request. Never throws: failures are logged, and a check that needs a login leaves its text in
    // failureMessage (emptied at the start of every check). Fires no event.
    UpdateCheckResult check_for_update();
    // Runs check_for_update on a thread "UpdateCheck" of this updater and hands its result to
    // `deliver` there; returns at once. Throws when no thread can be made.
    void start_check(std::function<void(UpdateCheckResult)> deliver);
    // Checks started and not yet ended.
    std::size_t running_checks() const;

    // The installer's command line for the install folder `installDir` (the current folder when none
    // or empty), made absolute and normalised.
    FinalizeUpdateCommand _buildFinalizeUpdateCommand(const std::optional<std::string>& installDir = std::nullopt,
                                                      const std::string& shouldAutoStart = "y") const;
    // Starts the installer ("Tidemover" in the install folder) detached, in the install folder, its
    // output appended to "Tidemover-launch.log" there. With `exit_on_install` the logging is then
    // closed and the process ends at once with status 0; otherwise it returns true. False when the
    // installer is missing or cannot be started. Never throws.
    bool finalize_update(const std::optional<std::string>& install_dir = std::nullopt,
                         const std::string& should_auto_start = "y", bool exit_on_install = true);

    // Starts downloading the archive at `url` on the thread "UpdaterDownload" and returns at once:
    // true when the thread was started, false when a download of this updater still runs ("Download
    // already in progress.") or the thread could not start (UNKNOWN_ERROR). `payload` holds extra
    // form fields; a non-empty `temp_name` renames the archive. The outcome comes as statuses and
    // their events, with the user's text in failureMessage; without `invoke_error_events` a failure
    // status is stored without its event. Never throws.
    bool download_update(const std::string& url, const std::optional<service::StringMap>& payload = std::nullopt,
                         const std::optional<std::string>& temp_name = std::nullopt, bool invoke_error_events = true);
    // Blocks until the current download has ended, calling `callback` between its 5 ms waits; true
    // once the wait is over, false when an unexpected error ended it. Called without a download
    // (or when its thread ended without a final status) it sets UNKNOWN_ERROR.
    bool download_completed(const std::function<void()>& callback = nullptr);

    // Tuning of a download; set before one starts.
    double connectTimeout = 10;
    double readTimeout = 30;
    int chunkSize = 65536;
    int max_workers = 4;
    int maxDownloadAttempts = 3;
    double retryDelay = 1.0;

    // Tests put in their own to hold a download's start back or to make it fail; the body is then
    // theirs to run, while the updater lives. Without one the body runs on a thread of the updater.
    std::function<void(std::function<void()> body)> thread_starter;

private:
    // The download (download_thread.cpp).
    void run_download_thread(const std::string& url, const service::StringMap& payload, bool invoke_error_events);
    void _startDownloadLogic(const std::string& url, const service::StringMap& payload, bool invoke_error_events);
    service::DownloadState _downloadWithRetries(const std::string& url, const service::StringMap& payload);
    service::DownloadState _cancelledDownloadStats() const;
    void _cancelDownload();
    void _removePartialDownload();
    void _handleTotalDownloadSize(std::int64_t totalDownloadSize);
    void _handleDownloadProgress(std::int64_t downloadedSize, std::int64_t totalDownloadSize, double transferSpeed,
                                 double downloadPercentage);
    void _syncDownloadStats(const std::optional<service::DownloadState>& downloadStats);
    void _failWithStatus(int status, bool invoke_error_events = true);
    // Maps the error being handled to its failure status, log line and text (download_failures.cpp).
    void fail_with_current_error(bool invoke_error_events);
    // Whether a download thread is recorded; both flags change together, under thread_mutex_.
    bool download_thread_recorded() const;

    void register_event(int flag, const std::function<Event()>& make_event);
    void _safe_exec_event(const Event& event);
    std::optional<Event> event_for(int flag) const;
    void set_failure_message(std::string text);
    void set_total_download_size(std::optional<std::int64_t> size);

    const std::string version_;
    const std::shared_ptr<service::OrrinvaleApiClient> api_client_;
    const std::filesystem::path temp_dir_;

    mutable std::mutex mutex_;  // guards the texts, the optional numbers and the event map
    std::string temp_name_;
    std::optional<std::int64_t> total_download_size_;
    std::optional<double> download_time_;
    std::string failure_message_;
    std::map<int, Event> events_;

    std::atomic<bool> finished_{false};
    std::atomic<double> download_percentage_{0.0};
    std::atomic<std::int64_t> downloaded_size_{0};
    std::atomic<double> transfer_speed_{0.0};
    std::atomic<int> update_status_{UpdateFlags::PREINIT};
    // Under thread_mutex_. `_downloadThread`: recorded from the start of a download until its final
    // status has been handled; `alive` until the thread's body has returned. The thread clears both
    // at once as its last act, so a new download can never start beside one still at its end.
    mutable std::mutex thread_mutex_;
    bool download_thread_recorded_ = false;
    bool download_thread_alive_ = false;
    std::thread::id download_thread_id_;
    std::thread download_thread_;  // joined when the next download starts, or by the destructor
    std::condition_variable thread_ended_;
    struct CheckThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::list<CheckThread> check_threads_;  // ended ones are joined when the next check starts
    service::ReadyEvent stop_event_;
};

}  // namespace pagewell::updates
