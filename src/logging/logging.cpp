/*
 * Builds the process-wide loggers and turns exceptions into log text. A record passes from a
 * MaskingLogger, which masks its payload, to the shared OutputsSink, which formats it and writes
 * it to the file and to standard error. State owns the sink, the root logger and the map of named
 * loggers and is built on first use; setup_logging and shutdown_logging swap the sink's outputs
 * while the loggers stay the same objects. The terminate handler uses the error helpers for a last
 * record before aborting.
 */
#include "logging/logging.h"

#include "logging/line_format.h"
#include "logging/rotating_file.h"
#include "logging/secret_masking.h"

#include <spdlog/sinks/sink.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace pagewell::logging {

namespace {

// Every logger writes through this one sink, so each record is formatted once and written whole to
// every output under one lock: lines of different threads never interleave, and rotation happens
// under the same lock.
class OutputsSink final : public spdlog::sinks::sink {
public:
    OutputsSink() : formatter_(make_line_formatter()) {}

    void log(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(mutex_);
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::string_view record(formatted.data(), formatted.size());
        // A file error is held back until the console has had the record, so a full disk does not
        // cost the console its copy.
        std::optional<std::system_error> file_error;
        if (file_) {
            try {
                file_->write(record);
            } catch (const std::system_error& e) {
                file_error = e;
            }
        }
        if (console_) {
            std::fwrite(record.data(), 1, record.size(), stderr);
            std::fflush(stderr);
        }
        if (file_error)
            throw *file_error;  // spdlog reports it on the standard error stream
    }

    // Nothing is buffered here: the file's write and the console branch both flush after each
    // record.
    void flush() override {}
    // The line format is fixed.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    // A null `file` closes the current one, because the assignment destroys the old
    // RotatingLogFile. The lock keeps a record from being written in the middle of the swap.
    void replace_outputs(std::unique_ptr<RotatingLogFile> file, bool console) {
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
        console_ = console;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<spdlog::formatter> formatter_;
    std::unique_ptr<RotatingLogFile> file_;
    // True from the start, so records logged before setup_logging reach the standard error stream.
    bool console_ = true;
};

// Masks every record before any output, the tests' captures included, sees it (secret_masking.h).
class MaskingLogger final : public spdlog::logger {
public:
    using spdlog::logger::logger;

    // The base class's clone would give a plain spdlog::logger without masking; copying this
    // object keeps the override together with the level and the sinks.
    std::shared_ptr<spdlog::logger> clone(std::string logger_name) override {
        auto copy = std::make_shared<MaskingLogger>(*this);
        copy->name_ = std::move(logger_name);
        return copy;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string masked;
        try {
            masked = mask_secrets(std::string_view(msg.payload.data(), msg.payload.size()));
        } catch (...) {
            // A record that cannot be masked is not written as it is.
            masked = "(a log record was left out: it could not be checked for secrets)";
        }
        // The payload is only a view into `masked`, so that string has to outlive the base class
        // call below.
        spdlog::details::log_msg copy = msg;
        copy.payload = spdlog::string_view_t(masked.data(), masked.size());
        spdlog::logger::sink_it_(copy);
    }
};

// The order of the members matters: `root` is made by make_logger, which reads `sink`, so `sink`
// has to be declared first.
struct State {
    std::shared_ptr<OutputsSink> sink = std::make_shared<OutputsSink>();
    std::shared_ptr<spdlog::logger> root = make_logger("root");
    std::mutex named_mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>> named;

    // Records logged through spdlog's free functions go to root as well, and so are masked like
    // the others.
    State() { spdlog::set_default_logger(root); }

    std::shared_ptr<spdlog::logger> make_logger(const std::string& name) const {
        auto logger = std::make_shared<MaskingLogger>(name, sink);
        logger->set_level(spdlog::level::info);
        return logger;
    }
};

State& state() {
    // Deliberately never destroyed (see logging.h).
    static State* const instance = new State();
    return *instance;
}

std::string readable_type_name(const char* mangled) {
    if (!mangled)
        return "unknown error";
#if defined(__GNUG__)
    int status = 0;
    // The returned buffer comes from malloc, hence std::free. It is null when demangling fails,
    // and the name is then returned in its mangled form.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
    std::free(demangled);
#endif
    return mangled;
}

std::string describe(const std::exception* error, const char* type_name) {
    if (!error)
        return "unknown error";
    // Without a given type name, typeid of the dereferenced object yields its dynamic type, so a
    // std::runtime_error is not shown as a mere std::exception.
    return readable_type_name(type_name ? type_name : typeid(*error).name()) + ": " + error->what();
}

void critical(const std::string& message) noexcept {
    try {
        root()->critical(message);
    } catch (...) {
        // Nothing is left to report a failing logger to.
    }
}

// The escaped error is still the current exception inside the handler. When std::terminate was
// called with no error being handled, there is nothing to describe and the process just aborts.
[[noreturn]] void on_terminate() noexcept {
    if (std::exception_ptr error = std::current_exception()) {
        // Name and description are fetched in separate try blocks, so losing one still leaves the
        // other; a thread without a name shows as "?".
        std::string thread;
        try {
            thread = platform::current_thread_name();
        } catch (...) {
        }
        std::string description;
        try {
            description = describe_error(error);
        } catch (...) {
            description = "unknown error";
        }
        if (thread == "MainThread")
            critical("Uncaught exception\n" + description);
        else
            critical("Uncaught exception in thread " + (thread.empty() ? std::string("?") : thread) + "\n" +
                     description);
    }
    std::abort();
}

}  // namespace

std::shared_ptr<spdlog::logger> root() {
    return state().root;
}

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    State& s = state();
    // Root is kept outside the map, so asking for it by name must not create a second logger
    // called "root".
    if (name == s.root->name())
        return s.root;
    std::lock_guard lock(s.named_mutex);
    // Indexing inserts a null pointer for a new name, which is filled at once under the same lock;
    // later calls with that name get the same logger.
    auto& logger = s.named[name];
    if (!logger)
        logger = s.make_logger(name);
    return logger;
}

void setup_logging(const std::filesystem::path& log_path, bool console) {
    State& s = state();
    // Close the old file before opening the new one: both may be the same file.
    s.sink->replace_outputs(nullptr, console);
    // Until the second swap, records go to the console alone, or nowhere without `console`. If
    // opening fails, this pointer stays null and that state lasts.
    std::unique_ptr<RotatingLogFile> file;
    try {
        file = std::make_unique<RotatingLogFile>(log_path, LOG_MAX_BYTES, LOG_BACKUP_COUNT);
    } catch (const std::system_error&) {
        // The program runs without a log file; there is nowhere to say so.
    }
    s.sink->replace_outputs(std::move(file), console);
    s.root->set_level(spdlog::level::info);
    {
        std::lock_guard lock(s.named_mutex);
        for (auto& [name, logger] : s.named)
            logger->set_level(spdlog::level::info);
    }
    std::set_terminate(on_terminate);
}

void shutdown_logging() {
    State& s = state();
    s.root->flush();
    {
        std::lock_guard lock(s.named_mutex);
        for (auto& [name, logger] : s.named)
            logger->flush();
    }
    s.sink->replace_outputs(nullptr, false);
}

std::string describe_error(std::exception_ptr error) {
    if (!error)
        return "unknown error";
    try {
        // An exception_ptr gives no direct access to its object, so the error is rethrown and
        // caught by type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(&e, typeid(e).name());
    } catch (...) {
#if defined(__GNUG__)
        // A thrown value that is no std::exception still has a type: throwing 5 gives "int", with
        // no text after it.
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            return readable_type_name(type->name());
#endif
        return "unknown error";
    }
}

std::string error_message(std::exception_ptr error) {
    if (!error)
        return "Unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void log_uncaught(const std::exception* error, const char* type_name) {
    critical("Uncaught exception\n" + describe(error, type_name));
}

void log_uncaught_in_thread(const std::string& thread_name, const std::exception* error, const char* type_name) {
    critical("Uncaught exception in thread " + thread_name + "\n" + describe(error, type_name));
}

void log_current_uncaught() noexcept {
    // critical does not throw, but building the text allocates; in a noexcept function an escaping
    // std::bad_alloc would end the process.
    try {
        critical("Uncaught exception\n" + describe_error(std::current_exception()));
    } catch (...) {
    }
}

void log_current_uncaught_in_thread(const std::string& thread_name) noexcept {
    try {
        critical("Uncaught exception in thread " + thread_name + "\n" + describe_error(std::current_exception()));
    } catch (...) {
    }
}

}  // namespace pagewell::logging
