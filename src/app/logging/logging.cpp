/*
 * Hands out spdlog loggers and writes the critical records of escaped errors. A named logger takes
 * the default logger's sinks and level when it is first asked for; later changes to that sink list
 * do not reach it by themselves.
 */
#include "app/logging/logging.h"

namespace pagewell::logging {

std::shared_ptr<spdlog::logger> root() {
    return spdlog::default_logger();
}

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    if (auto existing = spdlog::get(name))
        return existing;
    auto base = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>(name, base->sinks().begin(), base->sinks().end());
    logger->set_level(base->level());
    try {
        // Registering a name that is already taken throws, and the registered logger is then
        // returned so that callers share one.
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Another thread registered it first.
        if (auto existing = spdlog::get(name))
            return existing;
    }
    return logger;
}

namespace {
std::string describe(const std::exception* error, const char* type_name) {
    // A null error means that something not derived from std::exception was thrown.
    if (!error)
        return "unknown error";
    return std::string(type_name ? type_name : "exception") + ": " + error->what();
}
}  // namespace

void log_uncaught(const std::exception* error, const char* type_name) {
    root()->critical("Uncaught exception\n{}", describe(error, type_name));
}

void log_uncaught_in_thread(const std::string& thread_name, const std::exception* error, const char* type_name) {
    root()->critical("Uncaught exception in thread {}\n{}", thread_name, describe(error, type_name));
}

}  // namespace pagewell::logging
