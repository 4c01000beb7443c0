/*
 * Handlers are kept in one list per event name: on appends under a fresh id, emit passes one
 * EventArgs along the list until a handler throws, and off needs both the name and the id.
 * ScopedHandler holds that pair and gives it back to off on the bus from hooks().
 */
#include "store/events.h"

#include <algorithm>
#include <stdexcept>

namespace pagewell::store {

std::vector<std::string> EventArgs::names() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.name);
    return result;
}

const EventValue* EventArgs::find(std::string_view name) const {
    // When a name was given twice, the first entry wins.
    for (const auto& entry : entries_) {
        if (entry.name == name) return &entry.value;
    }
    return nullptr;
}

const EventValue& EventArgs::at(std::string_view name) const {
    if (const EventValue* value = find(name)) return *value;
    throw std::out_of_range("event has no value named " + std::string(name));
}

HandlerId Hooks::on(const std::string& event, EventHandler handler) {
    const HandlerId id = next_id_++;
    // Shared ownership lets emit copy the list without copying callables, and keeps a handler
    // alive while it removes itself.
    handlers_[event].push_back({id, std::make_shared<const EventHandler>(std::move(handler))});
    return id;
}

void Hooks::off(const std::string& event, HandlerId id) {
    auto found = handlers_.find(event);
    if (found == handlers_.end()) return;
    auto& list = found->second;
    auto it = std::find_if(list.begin(), list.end(), [id](const Registration& r) { return r.id == id; });
    if (it != list.end()) list.erase(it);
}

void Hooks::emit(const std::string& event, const EventArgs& args) const {
    auto found = handlers_.find(event);
    if (found == handlers_.end()) return;
    // The copy keeps every handler alive and in place even when one of them changes the registry.
    const std::vector<Registration> snapshot = found->second;
    for (const auto& registration : snapshot) (*registration.handler)(args);
}

std::size_t Hooks::handler_count(const std::string& event) const {
    auto found = handlers_.find(event);
    return found == handlers_.end() ? 0 : found->second.size();
}

Hooks& hooks() {
    // Never destroyed, so a registration object that outlives static destruction can still leave.
    static Hooks* bus = new Hooks;
    return *bus;
}

// event_ is declared before id_, so it already holds the name when on reads it.
ScopedHandler::ScopedHandler(std::string event, EventHandler handler)
    : event_(std::move(event)), id_(hooks().on(event_, std::move(handler))) {}

ScopedHandler::~ScopedHandler() { reset(); }

// The source is left with id 0, so its destructor removes nothing.
ScopedHandler::ScopedHandler(ScopedHandler&& other) noexcept
    : event_(std::move(other.event_)), id_(std::exchange(other.id_, 0)) {}

ScopedHandler& ScopedHandler::operator=(ScopedHandler&& other) noexcept {
    if (this != &other) {
        // Overwriting the id first would leave the old handler registered with nothing to remove
        // it.
        reset();
        event_ = std::move(other.event_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ScopedHandler::reset() {
    // Ids start at 1, so 0 means no registration and a second reset does nothing.
    if (id_ != 0) {
        hooks().off(event_, id_);
        id_ = 0;
    }
}

}  // namespace pagewell::store
