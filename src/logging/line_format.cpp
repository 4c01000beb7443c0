#include "logging/line_format.h"

#include "platform/platform.h"

#include <spdlog/pattern_formatter.h>

namespace pagewell::logging {

std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "CRITICAL";
    case spdlog::level::off:
    case spdlog::level::n_levels: break;
    }
    return "NOTSET";
}

namespace {

void append(std::string_view text, spdlog::memory_buf_t& dest) {
    dest.append(text.data(), text.data() + text.size());
}

// spdlog's own level names are "info", "warning", "critical" and Debian's build ignores
// SPDLOG_LEVEL_NAMES, so the names come from here.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        append(level_name(msg.level), dest);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

// Records show the thread's name (the GUI thread is "MainThread"), not its numeric id.
class ThreadNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        append(platform::current_thread_name(), dest);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<ThreadNameFlag>(); }
};

}  // namespace

std::unique_ptr<spdlog::formatter> make_line_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
    formatter->add_flag<LevelNameFlag>('*').add_flag<ThreadNameFlag>('&');
    // %e is the milliseconds of the record's time, truncated.
    formatter->set_pattern("%Y-%m-%d %H:%M:%S,%e %* %n [%&]: %v");
    return formatter;
}

}  // namespace pagewell::logging
