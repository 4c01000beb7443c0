#include "updates/updater.h"

#include "platform/platform.h"
#include "service/uuid.h"

#include <stdexcept>

namespace pagewell::updates {

namespace {

std::filesystem::path download_folder(const service::OrrinvaleApiClient& client) {
    return platform::user_temp_dir() / "temp-PW" / platform::path_from_utf8(client.product_name());
}

const service::OrrinvaleApiClient& require(const std::shared_ptr<service::OrrinvaleApiClient>& client) {
    if (!client)
        throw std::invalid_argument("The updater needs a service client.");
    return *client;
}

}  // namespace

Updater::Updater(std::string version, std::shared_ptr<service::OrrinvaleApiClient> apiClient)
    : version_(std::move(version)),
      api_client_(std::move(apiClient)),
      temp_dir_(download_folder(require(api_client_))),
      temp_name_(service::uuid_text(service::random_uuid())) {}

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

}  // namespace pagewell::updates
