/*
 * Hangs one in-memory sink on two spdlog loggers when constructed, and on destruction takes it off
 * again and puts back each logger's level. Log calls append to a vector inside the sink, and the
 * query methods work on a copy of it made under the same mutex. A test creates the object before
 * running the code whose lines it checks. No other thread may log through these loggers during
 * construction or destruction, since spdlog's sink list has no lock of its own.
 */
#pragma once

// Records what the service client's logger (and the root logger) write while the object lives.

#include "logging/logging.h"
#include "service/client.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pw_test {

struct LogRecord {
    std::string logger;
    spdlog::level::level_enum level;
    std::string message;
};

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) {
        loggers_ = {pagewell::logging::get(pagewell::service::CLIENT_LOGGER_NAME), pagewell::logging::root()};
        for (auto& logger : loggers_) {
            // Saved because code run during the capture may change the level; entry i belongs to
            // loggers_[i], which the destructor relies on.
            previous_levels_.push_back(logger->level());
            logger->sinks().push_back(sink_);
        }
    }
    ~LogCapture() {
        for (std::size_t i = 0; i < loggers_.size(); ++i) {
            auto& sinks = loggers_[i]->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
            loggers_[i]->set_level(previous_levels_[i]);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const {
        std::lock_guard lock(sink_->records_mutex);
        return sink_->records;
    }
    std::vector<std::string> messages(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const auto& r : records())
            if (r.level == level)
                out.push_back(r.message);
        return out;
    }
    // Everything written, one record a line.
    std::string all_text() const {
        std::string out;
        for (const auto& r : records())
            out += r.message + "\n";
        return out;
    }
    // rfind with position 0 can match only at the start, so a prefix found further along a message
    // does not count.
    std::size_t count_starting_with(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : records())
            if (r.message.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::mutex records_mutex;
        std::vector<LogRecord> records;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(records_mutex);
            // Both are views that hold only during this call, so they are copied; the payload is
            // the bare message, without the pattern's time or level.
            records.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                               std::string(msg.payload.begin(), msg.payload.end())});
        }
        void flush_() override {}
    };

    std::shared_ptr<Sink> sink_;
    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
    std::vector<spdlog::level::level_enum> previous_levels_;
};

}  // namespace pw_test
