/*
 * Turns a loosely written environment name or address into the one form that the service code
 * compares and joins. A name goes through normalize_environment first and find_environment second,
 * because the lookup is an exact comparison that knows nothing of aliases, case or blanks. Both
 * tables are searched from the front.
 */
#include "service/environments.h"

#include "service/url.h"
#include "text/case.h"
#include "text/whitespace.h"


#ifndef PAGEWELL_API_BASE_PRODUCTION
#error "PAGEWELL_API_BASE_PRODUCTION must come from the build settings"
#endif
#ifndef PAGEWELL_API_BASE_TESTING
#error "PAGEWELL_API_BASE_TESTING must come from the build settings"
#endif

namespace pagewell::service {

const std::vector<std::pair<std::string, EnvironmentConfig>>& ENVIRONMENT_CONFIGS() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::pair<std::string, EnvironmentConfig>> configs = {
        {"production", {PAGEWELL_API_BASE_PRODUCTION}},
        {"testing", {PAGEWELL_API_BASE_TESTING}},
        {"development", {"http://127.0.0.1:8000/"}},
    };
    return configs;
}

const std::vector<std::pair<std::string, std::string>>& ENVIRONMENT_ALIASES() {
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"prod", "production"}, {"beta", "testing"}, {"test", "testing"},
        {"tester", "testing"},  {"dev", "development"}, {"local", "development"},
    };
    return aliases;
}

std::optional<EnvironmentConfig> find_environment(std::string_view name) {
    for (const auto& [key, config] : ENVIRONMENT_CONFIGS())
        if (key == name)
            return config;
    return std::nullopt;
}

std::string normalize_environment(const std::optional<std::string>& environment) {
    std::string name = environment && !environment->empty() ? *environment : "production";
    name = text::lower(text::strip(name));
    // A single step: the target is returned without another lookup, so it must itself be a key of
    // ENVIRONMENT_CONFIGS. " Beta " becomes "beta" and then "testing".
    for (const auto& [alias, target] : ENVIRONMENT_ALIASES())
        if (alias == name)
            return target;
    return name;
}

std::string normalize_url(const std::optional<std::string>& url) {
    if (!url || url->empty())
        return {};
    std::string value = text::strip(*url);
    if (value.empty())
        return {};
    if (value.find("://") == std::string::npos)
        value = "http://" + value;
    UrlParts parts = split_url(value);
    if (parts.path.empty())
        parts.path.assign(1, '/');  // not = "/": GCC 12 takes that for an overlapping copy (-Wrestrict)
    else if (parts.path.back() != '/')
        parts.path += '/';
    return parts.scheme + "://" + parts.authority + parts.path;
}

}  // namespace pagewell::service
