// The parts of the portable layer that need no operating-system call of their own.

#include "platform/platform.h"
#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pagewell::platform {

namespace chr = std::chrono;

// ---- Paths ----------------------------------------------------------------------------------

std::filesystem::path path_from_utf8(std::string_view utf8) {
    // Through char8_t the path is taken as UTF-8 everywhere; from char it would go through the
    // ANSI code page on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// ---- Replaceable services -------------------------------------------------------------------

namespace {

// A registered function is called outside the lock, so it may itself register another one.
template <class Function>
class Registry {
public:
    void set(Function f) {
        std::lock_guard lock(mutex_);
        function_ = std::move(f);
    }
    Function get() const {
        std::lock_guard lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

Registry<Beeper>& beepers() {
    static Registry<Beeper> registry;
    return registry;
}

Registry<SoundPlayer>& sound_players() {
    static Registry<SoundPlayer> registry;
    return registry;
}

Registry<ClipboardEmptier>& clipboard_emptiers() {
    static Registry<ClipboardEmptier> registry;
    return registry;
}

}  // namespace

void set_beeper(Beeper beeper) {
    beepers().set(std::move(beeper));
}

void beep(int frequency_hz, int duration_ms) {
    if (const Beeper beeper = beepers().get())
        beeper(frequency_hz, duration_ms);
    else
        detail::system_beep(frequency_hz, duration_ms);
}

void set_sound_player(SoundPlayer player) {
    sound_players().set(std::move(player));
}

void play_sound_file(const std::filesystem::path& path) {
    if (const SoundPlayer player = sound_players().get())
        player(path);
}

void set_clipboard_emptier(ClipboardEmptier emptier) {
    clipboard_emptiers().set(std::move(emptier));
}

bool empty_clipboard() {
    if (const ClipboardEmptier emptier = clipboard_emptiers().get())
        return emptier();
    return detail::system_empty_clipboard();
}

// ---- Thread names ---------------------------------------------------------------------------

namespace {

thread_local std::optional<std::string> this_thread_name;
std::atomic<unsigned long long> unnamed_thread_count{0};

}  // namespace

void set_current_thread_name(const std::string& name) {
    this_thread_name = name;
}

std::string current_thread_name() {
    // The number is drawn when a thread is first asked for its name, so log records of one thread
    // keep one name.
    if (!this_thread_name)
        this_thread_name = "Thread-" + std::to_string(++unnamed_thread_count);
    return *this_thread_name;
}

// ---- Date-times -----------------------------------------------------------------------------

namespace {

chr::sys_days valid_date(const text::DateTime& dt) {
    const chr::year_month_day date{chr::year{dt.year}, chr::month{static_cast<unsigned>(dt.month)},
                                   chr::day{static_cast<unsigned>(dt.day)}};
    const bool time_ok = dt.hour >= 0 && dt.hour < 24 && dt.minute >= 0 && dt.minute < 60 && dt.second >= 0 &&
                         dt.second < 60 && dt.microsecond >= 0 && dt.microsecond < 1000000;
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31 || !date.ok() || !time_ok)
        throw std::invalid_argument("not a valid date-time: " + std::to_string(dt.year) + "-" +
                                    std::to_string(dt.month) + "-" + std::to_string(dt.day) + " " +
                                    std::to_string(dt.hour) + ":" + std::to_string(dt.minute) + ":" +
                                    std::to_string(dt.second) + "." + std::to_string(dt.microsecond));
    return chr::sys_days{date};
}

// Seconds since 1970 of the date-time's fields taken as UTC, fraction dropped.
std::int64_t whole_seconds(const text::DateTime& dt) {
    const auto t = valid_date(dt) + chr::hours{dt.hour} + chr::minutes{dt.minute} + chr::seconds{dt.second};
    return t.time_since_epoch().count();
}

text::DateTime fields_of(FileTime t) {
    const auto day = chr::floor<chr::days>(t);
    const chr::year_month_day date{day};
    const chr::hh_mm_ss time{t - day};
    text::DateTime dt;
    dt.year = static_cast<int>(date.year());
    dt.month = static_cast<int>(static_cast<unsigned>(date.month()));
    dt.day = static_cast<int>(static_cast<unsigned>(date.day()));
    dt.hour = static_cast<int>(time.hours().count());
    dt.minute = static_cast<int>(time.minutes().count());
    dt.second = static_cast<int>(time.seconds().count());
    dt.microsecond = static_cast<int>(time.subseconds().count());
    return dt;
}

// The local wall-clock time at `u`, as seconds since 1970 of its fields taken as UTC.
std::int64_t local_reading(std::int64_t u) {
    return whole_seconds(detail::local_fields_at(u));
}

}  // namespace

FileTime to_file_time(const text::DateTime& utc) {
    return FileTime{chr::seconds{whole_seconds(utc)}} + chr::microseconds{utc.microsecond};
}

text::DateTime from_file_time(FileTime t) {
    return fields_of(t);
}

text::DateTime utc_to_local(const text::DateTime& utc) {
    text::DateTime local = detail::local_fields_at(whole_seconds(utc));
    local.microsecond = utc.microsecond;
    return local;
}

text::DateTime local_to_utc(const text::DateTime& local) {
    // Solves local_reading(u) == t for u. A wall-clock time that happens twice (the hour repeated
    // when clocks go back) gives the earlier instant; one that never happens (the hour skipped
    // when clocks go forward) is read with the offset in force before the jump, so it lands after
    // the jump by the jump's size. Both match how naive local times are read by common libraries.
    constexpr std::int64_t max_fold_seconds = 24 * 3600;
    const std::int64_t t = whole_seconds(local);
    const std::int64_t a = local_reading(t) - t;
    const std::int64_t u1 = t - a;
    const std::int64_t t1 = local_reading(u1);
    std::int64_t b = 0;
    std::int64_t result = 0;
    bool found = false;
    if (t1 == t) {
        const std::int64_t u2 = u1 - max_fold_seconds;
        b = local_reading(u2) - u2;
        if (a == b) {
            result = u1;
            found = true;
        }
    } else {
        b = t1 - u1;
    }
    if (!found) {
        const std::int64_t u2 = t - b;
        if (local_reading(u2) == t)
            result = u2;
        else if (t1 == t)
            result = u1;
        else
            result = std::max(u1, u2);
    }
    text::DateTime utc = fields_of(FileTime{chr::seconds{result}});
    utc.microsecond = local.microsecond;
    return utc;
}

text::DateTime now_utc() {
    return from_file_time(chr::floor<chr::microseconds>(chr::system_clock::now()));
}

text::DateTime now_local() {
    return utc_to_local(now_utc());
}

// ---- Random numbers -------------------------------------------------------------------------

std::uint64_t secure_random_below(std::uint64_t bound) {
    if (bound == 0)
        throw std::invalid_argument("secure_random_below needs a bound above 0");
    // Values below `threshold` would make the low residues more likely: 2^64 mod bound of them.
    const std::uint64_t threshold = (std::numeric_limits<std::uint64_t>::max() - bound + 1) % bound;
    for (;;) {
        const std::vector<std::uint8_t> bytes = secure_random_bytes(sizeof(std::uint64_t));
        std::uint64_t value = 0;
        for (const std::uint8_t byte : bytes)
            value = (value << 8) | byte;
        if (value >= threshold)
            return value % bound;
    }
}

}  // namespace pagewell::platform
