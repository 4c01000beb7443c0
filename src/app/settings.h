#pragma once

// The program's settings: fixed once at start, before any window exists, and read everywhere
// after. GUI-free.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pagewell::app {

inline constexpr std::string_view APP_NAME = "Pagewell";
inline constexpr std::array<std::string_view, 3> APP_ENVS{"dev", "test", "main"};
inline constexpr std::string_view CLIP_FORMAT = "PageWell.Clip";
// The maker's and the product's names joined by a dot (the Windows shell groups windows by it).
inline constexpr std::string_view APP_USER_MODEL_ID = "Orrinvale.Pagewell";
// The version a development build reports.
inline constexpr std::string_view DEVELOPMENT_VERSION = "0.0.0";

// What the build writes into an executable (see build_info.h).
struct BuildSettings {
    bool compiled = false;    // a release build
    std::string env;          // release build: its environment, used unchecked
    std::string version;      // release build: its version
    std::string api_key_production;
    std::string api_key_testing;
    std::string product_key;
    std::string source_dir;   // development build: the folder of the main program's source (UTF-8)
};

// The settings of one run.
struct Settings {
    bool COMPILED = false;
    std::map<std::string, std::string> API_KEYS;  // "production" and "testing"
    std::string PRODUCT_KEY;
    std::string APP_ENV;
    std::string APP_VERSION;
    std::string API_ENV;  // "production" for "main", otherwise "testing"
    std::filesystem::path app_dir;  // the program folder, absolute, links resolved
};

// The environment a run takes, or the message that ends start-up.
struct EnvChoice {
    std::string env;
    std::optional<std::string> error;
};

// A release build takes its own environment and never looks at PAGEWELL_ENV; a development build
// takes `pagewell_env` ("dev" when unset), which must be one of APP_ENVS exactly.
EnvChoice choose_app_env(const BuildSettings& build, const std::optional<std::string>& pagewell_env);

// The value of the environment variable PAGEWELL_ENV; nullopt when it is not set.
std::optional<std::string> read_pagewell_env();

// The settings of a run in `app_env`, which choose_app_env gave.
Settings make_settings(const BuildSettings& build, const std::string& app_env);

// Fixes the settings of the run (tests fix their own, with their own program folder).
void fix_settings(Settings settings);
// The fixed settings; std::logic_error before any were fixed.
const Settings& settings();

// The program folder: the executable's folder in a release build, the main program's source
// folder in a development build.
std::filesystem::path get_app_dir();
// The database file's name, no folder: "db.dat" for "main", else "db-" + env + ".dat".
std::string get_db_filename();  // in the environment of the run
std::string get_db_filename(std::string_view env);
// The log file's name: "pagewell.log" for "main", else "pagewell-" + env + ".log".
std::string get_log_filename(std::string_view env);
// The main window's title base: APP_NAME, with " [" + env + "]" outside "main".
std::string app_title(std::string_view env);

// Sets up logging for the run (the console too in a development build) and writes the first line,
// "Starting Pagewell <version> (<env>)".
void setup_logging(const std::filesystem::path& log_path);

}  // namespace pagewell::app
