#pragma once

// The service's named environments and the normalisers of environment names and addresses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::service {

struct EnvironmentConfig {
    std::string base_url;  // always ends with "/"
};

// "production", "testing" and "development", in this order.
const std::vector<std::pair<std::string, EnvironmentConfig>>& ENVIRONMENT_CONFIGS();
// Short names ("prod", "beta", "test", "tester", "dev", "local") and their environments.
const std::vector<std::pair<std::string, std::string>>& ENVIRONMENT_ALIASES();

// The record of an environment, or nothing for a name that is not in ENVIRONMENT_CONFIGS.
std::optional<EnvironmentConfig> find_environment(std::string_view name);

// Canonical environment name: an absent or empty name is "production"; otherwise the trimmed,
// lower-cased name, mapped through the aliases (an unknown name comes back as it is).
std::string normalize_environment(const std::optional<std::string>& environment);

// A base or API address with a scheme (lower case), the authority as written and a path that ends
// with "/"; query and fragment dropped. A scheme-less address gets "http://". Empty for empty.
std::string normalize_url(const std::optional<std::string>& url);

}  // namespace pagewell::service
