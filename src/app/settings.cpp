/*
 * Turns the build's values and the PAGEWELL_ENV variable into one program-wide Settings value, and
 * derives file names and a title from the environment. choose_app_env picks the environment or
 * returns an error text, make_settings fills the value, and fix_settings stores it for settings()
 * to hand out. Whatever reads settings(), such as get_app_dir or setup_logging, must run after
 * fix_settings.
 */
#include "app/settings.h"

#include "logging/logging.h"
#include "platform/platform.h"
#include "text/quote.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace pagewell::app {

namespace {

std::optional<Settings>& fixed_settings() {
    static std::optional<Settings> value;
    return value;
}

std::string env_names() {
    std::string names;
    for (std::string_view name : APP_ENVS) {
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return names;
}

}  // namespace

// A compiled build ignores the variable. Otherwise an unset variable means "dev", while an empty
// one is checked against APP_ENVS as it stands. On an error the environment comes back empty.
EnvChoice choose_app_env(const BuildSettings& build, const std::optional<std::string>& pagewell_env) {
    if (build.compiled)
        return {build.env, std::nullopt};
    std::string value = pagewell_env.value_or("dev");
    if (std::find(APP_ENVS.begin(), APP_ENVS.end(), value) != APP_ENVS.end())
        return {value, std::nullopt};
    return {"", "PAGEWELL_ENV must be one of " + env_names() + ", got " + text::quoted_literal(value) + "."};
}

std::optional<std::string> read_pagewell_env() {
    if (const char* value = std::getenv("PAGEWELL_ENV"))
        return std::string(value);
    return std::nullopt;
}

Settings make_settings(const BuildSettings& build, const std::string& app_env) {
    Settings s;
    s.COMPILED = build.compiled;
    s.API_KEYS = {{"production", build.api_key_production}, {"testing", build.api_key_testing}};
    s.PRODUCT_KEY = build.product_key;
    s.APP_ENV = app_env;
    s.APP_VERSION = build.compiled ? build.version : std::string(DEVELOPMENT_VERSION);
    s.API_ENV = app_env == "main" ? "production" : "testing";
    std::filesystem::path dir =
        build.compiled ? platform::executable_dir() : platform::path_from_utf8(build.source_dir);
    // weakly_canonical accepts a path whose last parts do not exist, where canonical would fail.
    s.app_dir = std::filesystem::weakly_canonical(std::filesystem::absolute(dir));
    return s;
}

// A second call replaces the stored value, and references already taken from settings() then see
// the new contents.
void fix_settings(Settings settings) {
    fixed_settings() = std::move(settings);
}

const Settings& settings() {
    const auto& value = fixed_settings();
    if (!value)
        throw std::logic_error("The program settings are read before they are fixed.");
    return *value;
}

std::filesystem::path get_app_dir() {
    return settings().app_dir;
}

std::string get_db_filename() {
    return get_db_filename(settings().APP_ENV);
}

// Only "main" gets the plain name; "dev" gives "db-dev.dat", so environments keep separate
// databases.
std::string get_db_filename(std::string_view env) {
    if (env == "main")
        return "db.dat";
    return "db-" + std::string(env) + ".dat";
}

std::string get_log_filename(std::string_view env) {
    if (env == "main")
        return "pagewell.log";
    return "pagewell-" + std::string(env) + ".log";
}

std::string app_title(std::string_view env) {
    std::string title(APP_NAME);
    if (env != "main")
        title += " [" + std::string(env) + "]";
    return title;
}

void setup_logging(const std::filesystem::path& log_path) {
    const Settings& s = settings();
    logging::setup_logging(log_path, !s.COMPILED);
    logging::root()->info("Starting {} {} ({})", APP_NAME, s.APP_VERSION, s.APP_ENV);
}

}  // namespace pagewell::app
