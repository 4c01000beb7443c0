/*
 * Implements the updater's shared state, its event dispatch and the stopping of its threads.
 * Setting a status stores it and then runs the callback registered under that number on the
 * calling thread. Texts, optional numbers and the event map are copied in or out under `mutex_`,
 * while the thread records have a lock of their own. Exceptions from callbacks are logged and stop
 * there, so the code that fired an event carries on.
 */
#include "updates/updater.h"

#include "logging/logging.h"
#include "platform/platform.h"
#include "service/error_details.h"
#include "service/uuid.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace pagewell::updates {

namespace {

// Clients with the same product name share this folder; the random archive name keeps their
// downloads apart.
std::filesystem::path download_folder(const service::OrrinvaleApiClient& client) {
    return platform::user_temp_dir() / "temp-PW" / platform::path_from_utf8(client.product_name());
}

const service::OrrinvaleApiClient& require(const std::shared_ptr<service::OrrinvaleApiClient>& client) {
    if (!client)
        throw std::invalid_argument("The updater needs a service client.");
    return *client;
}

}  // namespace

// Members are initialised in the order of their declaration, so `api_client_` is already set when
// the folder is worked out. The parameter has been moved from by then, hence the check on the
// member; a null client throws before it is dereferenced.
Updater::Updater(std::string version, std::shared_ptr<service::OrrinvaleApiClient> apiClient)
    : version_(std::move(version)),
      api_client_(std::move(apiClient)),
      temp_dir_(download_folder(require(api_client_))),
      temp_name_(service::uuid_text(service::random_uuid())) {}

Updater::~Updater() {
    stop_event_.set();
    std::thread download;
    std::list<CheckThread> checks;
    {
        // The threads are taken out under the lock but joined without it: a download thread needs
        // this mutex to record its end, so joining while holding it would deadlock.
        std::lock_guard lock(thread_mutex_);
        download = std::move(download_thread_);
        checks = std::move(check_threads_);
    }
    const bool checking = std::any_of(checks.begin(), checks.end(), [](const CheckThread& c) { return !*c.ended; });
    if (checking) {
        // A check waits for the service with its own time-outs and retries, which could hold the
        // program's end for a minute; cut it instead.
        try {
            api_client_->session()->close();
        } catch (...) {
        }
    }
    // A thread object that was never started, or was joined before, is not joinable, and join()
    // would throw for it.
    auto end = [](std::thread& thread) {
        if (!thread.joinable())
            return;
        // A callback of the thread itself let go of the last reference: it ends by itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    };
    end(download);
    for (CheckThread& check : checks)
        end(check.thread);
}

std::string Updater::temp_name() const {
    std::lock_guard lock(mutex_);
    return temp_name_;
}

std::filesystem::path Updater::dest_path() const {
    return temp_dir_ / platform::path_from_utf8(temp_name());
}

std::optional<std::int64_t> Updater::total_download_size() const {
    std::lock_guard lock(mutex_);
    return total_download_size_;
}

std::optional<double> Updater::download_time() const {
    std::lock_guard lock(mutex_);
    return download_time_;
}

std::string Updater::failureMessage() const {
    std::lock_guard lock(mutex_);
    return failure_message_;
}

std::size_t Updater::event_count() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

void Updater::set_total_download_size(std::optional<std::int64_t> size) {
    std::lock_guard lock(mutex_);
    total_download_size_ = size;
}

void Updater::set_failure_message(std::string text) {
    std::lock_guard lock(mutex_);
    failure_message_ = std::move(text);
}

// The status is stored first, so the callback already reads the new value from update_status().
void Updater::set_update_status(int status) {
    update_status_ = status;
    try {
        call_current_event();
    } catch (...) {
        logging::root()->error("Unexpected updater event dispatch failure.\n{}", service::describe_current_exception());
    }
}

void Updater::register_event(int flag, const std::function<Event()>& make_event) {
    try {
        // Built before the lock is taken, because it moves values of the caller's types. If that
        // throws, an earlier registration for the flag stays in place.
        Event event = make_event();
        std::lock_guard lock(mutex_);
        events_[flag] = std::move(event);
    } catch (...) {
        logging::root()->error("Failed to register updater event.\n{}", service::describe_current_exception());
    }
}

std::optional<Event> Updater::event_for(int flag) const {
    std::lock_guard lock(mutex_);
    auto it = events_.find(flag);
    if (it == events_.end())
        return std::nullopt;
    return it->second;
}

void Updater::call_current_event() {
    // A copy, so that no lock is held while the callback runs.
    if (std::optional<Event> event = event_for(update_status_))
        _safe_exec_event(*event);
}

void Updater::call_event(int flag) {
    if (std::optional<Event> event = event_for(flag))
        _safe_exec_event(*event);
}

void Updater::_safe_exec_event(const Event& event) {
    try {
        event.function(*this);
    } catch (...) {
        // The code that fired the event goes on whatever its callback does.
        try {
            std::string description = service::describe_current_exception();
            std::cerr << description << std::endl;
            logging::root()->error("An error occurred while executing an updater event. Event flag: {}\n{}",
                                   update_status_.load(), description);
        } catch (...) {
        }
    }
}

void Updater::stop() {
    try {
        if (!download_thread_recorded())
            return;
        // Both flags are set before the status, so a callback for CANCELLED already sees
        // stop_requested() and finished() as true. The thread is not waited for here.
        stop_event_.set();
        finished_ = true;
        set_update_status(UpdateFlags::CANCELLED);
    } catch (...) {
        logging::root()->error("Failed to stop updater download.\n{}", service::describe_current_exception());
    }
}

}  // namespace pagewell::updates
