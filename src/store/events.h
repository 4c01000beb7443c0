#pragma once

// The in-process event bus. "before_<action>" events fire before a change, and a handler that
// throws aborts it; "<action>" events fire after the change succeeded. The bus knows nothing of
// the events' meanings: names and values are agreements between emitters and listeners.

#include "store/records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pagewell::store {

using IdList = std::vector<std::int64_t>;

// One named value of an event. std::monostate stands for "none".
using EventValue =
    std::variant<std::monostate, std::int64_t, std::string, IdList, Category, Note, std::filesystem::path>;

// The named values of one emit, in the order the emitter gave them.
class EventArgs {
public:
    struct Entry {
        // The constructors spell out each value type so that a string literal is a text, not a
        // path, and any integer is an id.
        Entry(std::string n, std::monostate) : name(std::move(n)), value(std::monostate{}) {}
        Entry(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
        Entry(std::string n, int v) : name(std::move(n)), value(std::int64_t{v}) {}
        Entry(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
        Entry(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
        Entry(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
        Entry(std::string n, IdList v) : name(std::move(n)), value(std::move(v)) {}
        Entry(std::string n, Category v) : name(std::move(n)), value(std::move(v)) {}
        Entry(std::string n, Note v) : name(std::move(n)), value(std::move(v)) {}
        Entry(std::string n, std::filesystem::path v) : name(std::move(n)), value(std::move(v)) {}
        Entry(std::string n, EventValue v) : name(std::move(n)), value(std::move(v)) {}

        std::string name;
        EventValue value;
    };

    EventArgs() = default;
    EventArgs(std::initializer_list<Entry> entries) : entries_(entries) {}

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<std::string> names() const;
    bool empty() const { return entries_.empty(); }

    // The value of that name, or nullptr when the event carries none of that name.
    const EventValue* find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }

    // The value of that name as the type the event's table gives it; std::out_of_range when the
    // event has no such value, std::bad_variant_access when it has another type.
    template <class T>
    const T& get(std::string_view name) const {
        return std::get<T>(at(name));
    }

private:
    const EventValue& at(std::string_view name) const;

    std::vector<Entry> entries_;
};

using EventHandler = std::function<void(const EventArgs&)>;

// Identifies one registration; each `on` gives a new one, so the same callable registered twice
// runs twice and one `off` removes exactly one registration.
using HandlerId = std::uint64_t;

class Hooks {
public:
    // Appends the handler to the event's list and returns its registration.
    HandlerId on(const std::string& event, EventHandler handler);

    // Removes that registration when it is still there; nothing otherwise.
    void off(const std::string& event, HandlerId id);

    // Calls the event's handlers in registration order over a copy of the list taken now, so
    // handlers added or removed meanwhile only change later emits. The first handler that throws
    // stops the rest, and its error reaches the caller unchanged.
    void emit(const std::string& event, const EventArgs& args = {}) const;

    // Registrations currently held for an event (for diagnostics and tests).
    std::size_t handler_count(const std::string& event) const;

private:
    struct Registration {
        HandlerId id;
        std::shared_ptr<const EventHandler> handler;
    };

    std::map<std::string, std::vector<Registration>, std::less<>> handlers_;
    HandlerId next_id_ = 1;
};

// The bus of the process.
Hooks& hooks();

// A registration on the process bus that is removed when this object goes, so that a window can
// take its handlers with it when it is destroyed.
class ScopedHandler {
public:
    ScopedHandler() = default;
    ScopedHandler(std::string event, EventHandler handler);
    ~ScopedHandler();
    ScopedHandler(ScopedHandler&& other) noexcept;
    ScopedHandler& operator=(ScopedHandler&& other) noexcept;
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

    void reset();

private:
    std::string event_;
    HandlerId id_ = 0;
};

// The store's event names. The editor's own two events travel on the same bus.
namespace events {
inline constexpr const char* BEFORE_CATEGORY_CREATE = "before_category_create";
inline constexpr const char* CATEGORY_CREATED = "category_created";
inline constexpr const char* BEFORE_CATEGORY_RENAME = "before_category_rename";
inline constexpr const char* CATEGORY_RENAMED = "category_renamed";
inline constexpr const char* BEFORE_CATEGORY_DELETE = "before_category_delete";
inline constexpr const char* CATEGORY_DELETED = "category_deleted";
inline constexpr const char* BEFORE_CATEGORY_MOVE = "before_category_move";
inline constexpr const char* CATEGORY_MOVED = "category_moved";
inline constexpr const char* BEFORE_NOTE_CREATE = "before_note_create";
inline constexpr const char* NOTE_CREATED = "note_created";
inline constexpr const char* BEFORE_NOTE_SAVE = "before_note_save";
inline constexpr const char* NOTE_SAVED = "note_saved";
inline constexpr const char* BEFORE_NOTE_RENAME = "before_note_rename";
inline constexpr const char* NOTE_RENAMED = "note_renamed";
inline constexpr const char* BEFORE_NOTE_DELETE = "before_note_delete";
inline constexpr const char* NOTE_DELETED = "note_deleted";
inline constexpr const char* BEFORE_NOTE_MOVE = "before_note_move";
inline constexpr const char* NOTES_MOVED = "notes_moved";
inline constexpr const char* BEFORE_IMPORT = "before_import";
inline constexpr const char* BEFORE_RESTORE = "before_restore";
inline constexpr const char* RESTORED = "restored";
inline constexpr const char* BEFORE_VACUUM = "before_vacuum";
inline constexpr const char* VACUUMED = "vacuumed";
inline constexpr const char* NOTE_OPENED = "note_opened";
inline constexpr const char* NOTE_CLOSED = "note_closed";
}  // namespace events

}  // namespace pagewell::store
