/*
 * Turns the build's values and the environment choice into fixed settings and a started log, or
 * into exit status 1 with a message on `err`.
 */
#include "app/startup_core.h"

#include "logging/logging.h"
#include "platform/platform.h"

namespace pagewell::app {

std::optional<int> start_before_toolkit(const BuildSettings& build, const std::optional<std::string>& pagewell_env,
                                        std::ostream& err) {
    try {
        platform::set_current_thread_name("MainThread");
        platform::set_app_user_model_id(std::string(APP_USER_MODEL_ID));
        EnvChoice env = choose_app_env(build, pagewell_env);
        if (env.error) {
            err << *env.error << '\n' << std::flush;
            return 1;
        }
        fix_settings(make_settings(build, env.env));
        // Must follow fix_settings, since settings() throws before it; an environment of "test"
        // gives "pagewell-test.log" in the program folder.
        setup_logging(get_app_dir() / platform::path_from_utf8(get_log_filename(settings().APP_ENV)));
    } catch (...) {
        // Logging has not started: the standard error stream is the only place left.
        err << logging::describe_error(std::current_exception()) << '\n' << std::flush;
        return 1;
    }
    return std::nullopt;
}

}  // namespace pagewell::app
