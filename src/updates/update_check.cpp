// The update check: the service's newest version against the running one, with the changelog of a
// newer version as plain text.

#include "updates/updater.h"

#include "logging/logging.h"
#include "service/error_details.h"
#include "updates/changelog_text.h"
#include "updates/version.h"

#include <algorithm>
#include <stdexcept>

namespace pagewell::updates {

namespace {

constexpr const char* CHECK_THREAD_NAME = "UpdateCheck";

constexpr const char* kLoginText = "Checking for updates requires logging in to your Orrinvale account.";

// The reference points into `info` and is valid while the answer lives. A key that is present with
// a null value passes; callers check the type where it matters.
const service::Json& entry(const service::Json& info, const char* name) {
    auto it = info.find(name);
    if (it == info.end())
        throw service::AnswerFormatError(std::string("The answer's \"info\" has no \"") + name + "\".");
    return *it;
}

// A missing or null changelog gives an empty text, so the newer version is still offered. Any
// other type throws, which makes the whole check fail.
std::string changelog_text(const service::Json& info) {
    auto it = info.find("last_change_message");
    if (it == info.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw service::AnswerFormatError("The answer's \"last_change_message\" is not text.");
    return strip_markdown(it->get<std::string>());
}

}  // namespace

UpdateCheckResult Updater::check_for_update() {
    set_failure_message("");
    try {
        std::optional<service::Json> answer = api_client_->check_update();
        // The order matters: each test makes the next one valid, as at() would throw for a missing
        // key.
        if (!answer || !answer->is_object() || !answer->contains("info") || !answer->at("info").is_object()) {
            std::optional<std::string> last_error = api_client_->last_api_error();
            logging::root()->error("Update check failed: {}", last_error.value_or("None"));
            // An absent error compares unequal, so the login text is set for this one status;
            // other failures leave the message empty.
            if (last_error == service::value(service::ResponseStatus::LOGIN_REQUIRED))
                set_failure_message(kLoginText);
            return {};
        }
        const service::Json& info = answer->at("info");
        const service::Json& newest = entry(info, "main_app_last_version");
        if (!newest.is_string())
            throw std::runtime_error("The newest version is not text.");
        // A service version older than the running one also counts as up to date, so no downgrade
        // is offered.
        if (parse_version(newest.get<std::string>()) <= parse_version(version_))
            return {UpdateCheckResult::Outcome::UpToDate, std::nullopt};
        AvailableUpdate update;
        update.version = newest.get<std::string>();
        // Read only once the version is known to be newer: an answer without this key is no error
        // for a program that is up to date.
        update.url = entry(info, "main_app_url");
        update.message = changelog_text(info);
        return {UpdateCheckResult::Outcome::NewerVersion, std::move(update)};
    } catch (const service::AnswerFormatError&) {
        // What the check reads is missing or has the wrong form.
        logging::root()->error("Update check response was malformed.\n{}", service::describe_current_exception());
    } catch (const std::invalid_argument&) {
        // A version part that is no whole number, in the service's version or in this program's.
        logging::root()->error("Update check response was malformed.\n{}", service::describe_current_exception());
    } catch (...) {
        logging::root()->error("Unexpected error while checking for updates.\n{}",
                               service::describe_current_exception());
    }
    // The default result has the outcome Failed; all the handlers above end here.
    return {};
}

}  // namespace pagewell::updates

namespace pagewell::updates {

void Updater::start_check(std::function<void(UpdateCheckResult)> deliver) {
    // Shared by the thread and its list entry. It is set after `deliver` has returned, so a check
    // still counts as running while its result is being handled.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, deliver = std::move(deliver), ended] {
        logging::run_thread_body(CHECK_THREAD_NAME, [&] { deliver(check_for_update()); });
        *ended = true;
    });
    std::list<CheckThread> done;
    {
        std::lock_guard lock(thread_mutex_);
        // The iterator steps on before splice moves its node to the other list. A `deliver` that
        // starts another check is not caught here: its own thread has not ended yet, so it will
        // not try to join itself.
        for (auto it = check_threads_.begin(); it != check_threads_.end();)
            if (*it->ended)
                done.splice(done.end(), check_threads_, it++);
            else
                ++it;
        check_threads_.push_back({std::move(thread), std::move(ended)});
    }
    // These have returned from their body: joining them waits for nothing.
    for (CheckThread& check : done)
        check.thread.join();
}

std::size_t Updater::running_checks() const {
    // Ended checks stay in the list until the next start_check(), so the list's size would be too
    // high.
    std::lock_guard lock(thread_mutex_);
    return static_cast<std::size_t>(std::count_if(check_threads_.begin(), check_threads_.end(),
                                                  [](const CheckThread& c) { return !*c.ended; }));
}

}  // namespace pagewell::updates
