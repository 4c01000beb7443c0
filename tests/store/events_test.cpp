/*
 * Pins down how the event bus registers, runs and removes handlers, and how named values travel
 * with an event. Handlers run inside emit, in the order they were registered, which is why plain
 * local counters and vectors are enough to record them. Most tests use a bus of their own; the
 * last one works on the process-wide bus and must leave nothing behind there.
 */
#include "store/events.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::store {
namespace {

TEST(EventBus, HandlerRegisteredTwiceRunsTwiceAndOneOffRemovesOneRegistration) {
    Hooks bus;
    int calls = 0;
    auto count = [&calls](const EventArgs&) { ++calls; };
    // Only the first id is kept: a registration is known by its id, so taking off this one must
    // leave the second, though both hold the same callable.
    const HandlerId first = bus.on("note_saved", count);
    bus.on("note_saved", count);

    bus.emit("note_saved");
    EXPECT_EQ(calls, 2);

    bus.off("note_saved", first);
    calls = 0;
    bus.emit("note_saved");
    EXPECT_EQ(calls, 1);
}

TEST(EventBus, OffOfMissingRegistrationAndEmitWithoutHandlersDoNothing) {
    Hooks bus;
    int calls = 0;
    const HandlerId id = bus.on("note_saved", [&calls](const EventArgs&) { ++calls; });

    EXPECT_NO_THROW(bus.off("note_saved", id + 100));   // never made
    EXPECT_NO_THROW(bus.off("note_deleted", id));       // made for another event
    EXPECT_NO_THROW(bus.off("never_seen", id));
    EXPECT_EQ(bus.handler_count("note_saved"), 1u);
    EXPECT_NO_THROW(bus.emit("never_seen", {{"note_id", 1}}));

    bus.off("note_saved", id);
    EXPECT_NO_THROW(bus.off("note_saved", id));  // already gone
    bus.emit("note_saved");
    EXPECT_EQ(calls, 0);
}

TEST(EventBus, ChangesDuringAnEmitOnlyAffectLaterEmits) {
    Hooks bus;
    std::vector<std::string> calls;
    // Still 0 when the first handler is made. That handler holds the variable by reference and so
    // reads the real id at the time of the emit.
    HandlerId removed = 0;
    bool added = false;
    bus.on("evt", [&](const EventArgs&) {
        calls.push_back("first");
        // Without this guard the second emit would register one more "late" handler.
        if (!added) {
            added = true;
            bus.on("evt", [&](const EventArgs&) { calls.push_back("late"); });
            bus.off("evt", removed);
        }
    });
    removed = bus.on("evt", [&](const EventArgs&) { calls.push_back("removed"); });

    bus.emit("evt");
    // The emit works through the handlers that were registered when it began: "removed" runs
    // although it was just taken off, and "late" waits for the next emit.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "removed"}));

    calls.clear();
    bus.emit("evt");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(EventBus, FailingHandlerStopsTheRestAndItsErrorReachesTheEmitter) {
    // A type local to the test, so catching it shows that the very exception thrown by the handler
    // passes through emit, not a general one put in its place.
    struct BackupFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    Hooks bus;
    std::vector<int> calls;
    bus.on("before_note_delete", [&](const EventArgs&) { calls.push_back(1); });
    bus.on("before_note_delete", [&](const EventArgs&) {
        calls.push_back(2);
        throw BackupFailed("disk full");
    });
    bus.on("before_note_delete", [&](const EventArgs&) { calls.push_back(3); });

    try {
        bus.emit("before_note_delete", {{"note_id", 7}});
        FAIL() << "the handler's error did not reach the emitter";
    } catch (const BackupFailed& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    // Handler 2 is recorded because it notes its call before it throws; handler 3 is never
    // reached.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(EventBus, HandlersReceiveTheNamedValuesInTheEmittersOrder) {
    Hooks bus;
    EventArgs seen;
    bus.on("before_note_move", [&](const EventArgs& args) { seen = args; });
    bus.emit("before_note_move", {{"note_ids", IdList{3, 4}}, {"target_category_id", 9}});

    EXPECT_EQ(seen.names(), (std::vector<std::string>{"note_ids", "target_category_id"}));
    EXPECT_EQ(seen.get<IdList>("note_ids"), (IdList{3, 4}));
    EXPECT_EQ(seen.get<std::int64_t>("target_category_id"), 9);
    // A wrong type and an unknown name fail with different errors: the integer 9 read as text is a
    // bad variant access, a name that was not sent is out of range.
    EXPECT_THROW(seen.get<std::string>("target_category_id"), std::bad_variant_access);
    EXPECT_THROW(seen.get<std::int64_t>("note_id"), std::out_of_range);

    bus.on("before_note_create", [&](const EventArgs& args) { seen = args; });
    bus.emit("before_note_create",
             {{"name", "Über"}, {"content", std::string()}, {"parent_id", 1}, {"kind", std::monostate{}}});
    EXPECT_EQ(seen.get<std::string>("name"), "Über");
    // find gives access to the raw variant, which is how a value sent as "none" is told from a
    // text.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*seen.find("kind")));

    bus.on("before_vacuum", [&](const EventArgs& args) { seen = args; });
    bus.emit("before_vacuum");
    // The emit before left four values in seen, so finding it empty proves that this handler ran
    // and received no values.
    EXPECT_TRUE(seen.empty());
}

TEST(EventBus, ScopedHandlerLeavesTheProcessBusWithItsOwner) {
    int calls = 0;
    {
        ScopedHandler sound("pwtest_scoped", [&calls](const EventArgs&) { ++calls; });
        // The registration goes over to the new owner. Both objects end with the block, and the
        // handler must stay registered until then and be gone afterwards.
        ScopedHandler moved = std::move(sound);
        hooks().emit("pwtest_scoped");
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(hooks().handler_count("pwtest_scoped"), 1u);
    }
    hooks().emit("pwtest_scoped");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(hooks().handler_count("pwtest_scoped"), 0u);
}

}  // namespace
}  // namespace pagewell::store
