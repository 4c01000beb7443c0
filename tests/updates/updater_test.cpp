/*
 * Checks an updater that never downloads: the state it starts in, the events it fires and what
 * stopping does while it is idle. Writing a status stores the number and then runs the callback
 * registered under it, which the tests observe through variables that the callbacks capture by
 * reference. Failures in a callback or a registration don't reach the caller, so they are read
 * back from the captured log. Each test builds its own updater, and the event tests give it a
 * client in offline mode.
 */
#include "platform/platform.h"
#include "service/log_capture.h"
#include "updates/updater.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pagewell;

TEST(UpdaterTest, NewUpdaterKeepsItsPartsAndNamesItsDownload) {
    auto client = std::make_shared<service::OrrinvaleApiClient>("key", "product", "pagewell", "testing");
    updates::Updater updater("1.0.1", client);

    EXPECT_EQ(updater.version(), "1.0.1");
    // Compares the shared pointers, so the updater has to hold this very client and not another
    // one with equal settings.
    EXPECT_EQ(updater.apiClient(), client);
    EXPECT_EQ(updater.update_status(), 0);
    // Together with the line above this pins PREINIT to the number 0.
    EXPECT_EQ(updater.update_status(), updates::UpdateFlags::PREINIT);
    EXPECT_EQ(updater.event_count(), 0u);
    EXPECT_EQ(updater.failureMessage(), "");
    EXPECT_FALSE(updater.finished());
    EXPECT_EQ(updater.download_percentage(), 0.0);
    EXPECT_EQ(updater.downloaded_size(), 0);
    EXPECT_FALSE(updater.total_download_size());
    EXPECT_EQ(updater.transfer_speed(), 0.0);
    EXPECT_FALSE(updater.download_time());
    EXPECT_EQ(updater.connectTimeout, 10);
    EXPECT_EQ(updater.readTimeout, 30);
    EXPECT_EQ(updater.chunkSize, 65536);
    EXPECT_EQ(updater.max_workers, 4);
    EXPECT_EQ(updater.maxDownloadAttempts, 3);
    EXPECT_EQ(updater.retryDelay, 1.0);

    // The temporary folder, "temp-PW", the product name and the archive's UUID, in this order.
    std::filesystem::path expected_dir = platform::user_temp_dir() / "temp-PW" / "pagewell";
    EXPECT_EQ(updater.temp_dir(), expected_dir);
    std::string name = updater.temp_name();
    EXPECT_EQ(name.size(), 36u);
    // The 36 characters are 32 hexadecimal digits and 4 hyphens. The fixed 4 and the choice of 8,
    // 9, a or b are the version and variant marks of a random UUID.
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << name;
    EXPECT_EQ(updater.dest_path(), expected_dir / name);
    // Building an updater only chooses the path; nothing may be created there yet.
    EXPECT_FALSE(std::filesystem::exists(expected_dir / name));

    updates::Updater other("1.0.1", client);
    // The same version and client must still give another name, or two updaters would share one
    // path.
    EXPECT_NE(other.temp_name(), name);
}

namespace {

std::shared_ptr<service::OrrinvaleApiClient> offline_client() {
    service::ClientOptions options;
    options.environment = "testing";
    options.offline_mode = true;
    return std::make_shared<service::OrrinvaleApiClient>("key", "product", "pagewell", options);
}

}  // namespace

TEST(UpdaterEventsTest, StatusWritesFireTheirEventEachTimeWithTheExtraValues) {
    updates::Updater updater("1.0.1", offline_client());
    std::vector<std::string> calls;
    updater.set_event(updates::UpdateFlags::DOWNLOADING, [&](updates::Updater& u) {
        calls.push_back("first " + std::to_string(u.update_status()));
    });
    // A second registration under the same flag replaces the first, so the count stays 1 and no
    // "first" entry turns up. The values after the callable are passed to it behind the updater at
    // each firing.
    updater.set_event(
        updates::UpdateFlags::DOWNLOADING,
        [&](updates::Updater& u, int number, const std::string& word) {
            calls.push_back("second " + std::to_string(u.update_status()) + " " + std::to_string(number) + " " + word);
        },
        7, std::string("seven"));
    EXPECT_EQ(updater.event_count(), 1u);

    updater.set_update_status(updates::UpdateFlags::DOWNLOADING);
    updater.set_update_status(updates::UpdateFlags::DOWNLOADING);
    updater.set_update_status(updates::UpdateFlags::INIT);  // nothing registered
    updater.set_update_status(42);                         // any integer is stored
    EXPECT_EQ(updater.update_status(), 42);
    EXPECT_EQ(calls, (std::vector<std::string>{"second 4 7 seven", "second 4 7 seven"}));

    // call_event fires a flag without touching the status; call_current_event the status's own.
    calls.clear();
    updater.call_event(updates::UpdateFlags::DOWNLOADING);
    updater.call_event(updates::UpdateFlags::DOWNLOADED_SIZE_UPDATE);
    updater.call_current_event();
    // Only the first of the three calls finds a callback: nothing is registered under the second
    // flag or under 42. The entry says 42, not 4, because the callback reads the stored status.
    EXPECT_EQ(calls, (std::vector<std::string>{"second 42 7 seven"}));
    EXPECT_EQ(updater.update_status(), 42);
}

TEST(UpdaterEventsTest, CallbacksRunOnTheFiringThreadWithoutALockHeld) {
    updates::Updater updater("1.0.1", offline_client());
    std::thread::id fired_on;
    std::vector<int> seen;
    // A callback may register events and write the status itself.
    updater.set_event(updates::UpdateFlags::INIT, [&](updates::Updater& u) {
        fired_on = std::this_thread::get_id();
        seen.push_back(u.update_status());
        // Registering and writing from in here would deadlock if the updater held a plain mutex
        // during the call. The nested write fires this new callback, so seen gets 1 and then 4.
        u.set_event(updates::UpdateFlags::DOWNLOADING, [&](updates::Updater& inner) {
            seen.push_back(inner.update_status());
        });
        u.set_update_status(updates::UpdateFlags::DOWNLOADING);
    });
    std::thread::id writer;
    // A second thread makes the writer's id differ from the test's own. Joining it first lets the
    // checks below read the shared variables without a lock.
    std::thread([&] {
        writer = std::this_thread::get_id();
        updater.set_update_status(updates::UpdateFlags::INIT);
    }).join();
    EXPECT_EQ(fired_on, writer);
    EXPECT_EQ(seen, (std::vector<int>{1, 4}));
    EXPECT_EQ(updater.update_status(), updates::UpdateFlags::DOWNLOADING);
}

TEST(UpdaterEventsTest, AFailingCallbackIsLoggedWithTheCurrentStatusAndTheCallerGoesOn) {
    pw_test::LogCapture log;
    updates::Updater updater("1.0.1", offline_client());
    updater.set_event(updates::UpdateFlags::CLEANING_UP,
                      [](updates::Updater&) { throw std::runtime_error("callback broke"); });
    // The two exception types have only std::exception as a common base, so the handling can't
    // depend on either one.
    updater.set_event(updates::UpdateFlags::TRANSFER_SPEED_UPDATE,
                      [](updates::Updater&) { throw std::logic_error("speed broke"); });

    testing::internal::CaptureStderr();
    updater.set_update_status(updates::UpdateFlags::CLEANING_UP);
    // A flag event reports the status at that moment, not its own flag.
    updater.call_event(updates::UpdateFlags::TRANSFER_SPEED_UPDATE);
    std::string err = testing::internal::GetCapturedStderr();

    // The status was stored before the callback ran, so the throw doesn't undo it.
    EXPECT_EQ(updater.update_status(), updates::UpdateFlags::CLEANING_UP);
    EXPECT_NE(err.find("callback broke"), std::string::npos) << err;
    EXPECT_NE(err.find("speed broke"), std::string::npos) << err;
    auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 2u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. Both messages carry 5, the value of CLEANING_UP.
    EXPECT_EQ(errors[0].rfind("An error occurred while executing an updater event. Event flag: 5\n", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("std::runtime_error: callback broke"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1].rfind("An error occurred while executing an updater event. Event flag: 5\n", 0), 0u)
        << errors[1];
    EXPECT_NE(errors[1].find("speed broke"), std::string::npos) << errors[1];
}

namespace {

// A callable that cannot be moved or copied once `fail` is set.
struct FragileCallback {
    bool fail;
    // Construction itself never throws, so the object can be built as an argument and fails only
    // when it is stored.
    explicit FragileCallback(bool fail_on_move) : fail(fail_on_move) {}
    FragileCallback(const FragileCallback& other) : fail(other.fail) {
        if (fail)
            throw std::runtime_error("cannot copy");
    }
    // Throws just as the copy does, so storing fails whichever of the two constructors is picked.
    FragileCallback(FragileCallback&& other) : fail(other.fail) {
        if (fail)
            throw std::runtime_error("cannot copy");
    }
    // Does nothing, so if the failed registration had taken the earlier callback's place, the
    // count would stay 0.
    void operator()(updates::Updater&) const {}
};

}  // namespace

TEST(UpdaterEventsTest, ARegistrationThatFailsIsLoggedAndKeepsTheEarlierEvent) {
    pw_test::LogCapture log;
    updates::Updater updater("1.0.1", offline_client());
    int fired = 0;
    updater.set_event(updates::UpdateFlags::SUCCESSFUL, [&](updates::Updater&) { ++fired; });
    // The exception must stay inside set_event, and the counter registered before must still be
    // there for the write below.
    updater.set_event(updates::UpdateFlags::SUCCESSFUL, FragileCallback(true));
    updater.set_update_status(updates::UpdateFlags::SUCCESSFUL);
    EXPECT_EQ(fired, 1);
    auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to register updater event.\n", 0), 0u) << errors[0];
}

TEST(UpdaterEventsTest, StopWithoutADownloadDoesNothing) {
    pw_test::LogCapture log;
    updates::Updater updater("1.0.1", offline_client());
    int cancelled = 0;
    updater.set_event(updates::UpdateFlags::CANCELLED, [&](updates::Updater&) { ++cancelled; });
    updater.stop();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(updater.update_status(), updates::UpdateFlags::PREINIT);
    EXPECT_FALSE(updater.finished());
    // An idle stop leaves no request behind.
    EXPECT_FALSE(updater.stop_requested());
    EXPECT_TRUE(log.records().empty());
}
