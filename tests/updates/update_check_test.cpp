// The update check against the fake service: the three outcomes, failed checks with the login
// text, and answers that do not hold what the check reads.

#include "service/log_capture.h"
#include "service/service_test_support.h"
#include "updates/updater.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace pagewell;
using pw_test::FakeService;
using pw_test::Reply;
using Outcome = updates::UpdateCheckResult::Outcome;

namespace {

// Cases that expect a newer version also expect this address back unchanged in the update's url.
constexpr const char* kUrl = "https://example.com/pagewell-1.0.2.zip";

// Builds the answer of a check that succeeds: status "OK" with the version data under "info". The
// parameter is taken by value, so passing c.info copies it and leaves the case table intact for
// the messages that follow.
Reply update_answer(nlohmann::json info) {
    return Reply::json({{"status", "OK"}, {"info", std::move(info)}});
}

// A new fixture is made for each test, so neither the canned answers nor the captured log lines
// carry over from one test to the next. Updaters are locals of the test bodies and are gone before
// the service is destroyed.
class UpdateCheckTest : public testing::Test {
protected:
    std::shared_ptr<service::OrrinvaleApiClient> client() {
        return std::shared_ptr<service::OrrinvaleApiClient>(pw_test::client_for(service.base_url()));
    }

    FakeService service;
    pw_test::LogCapture log;
};

}  // namespace

TEST_F(UpdateCheckTest, NewerSameAndOlderVersions) {
    struct Case {
        const char* what;
        const char* program;
        nlohmann::json info;
        Outcome outcome;
        std::string version;
        std::string message;
    };
    // A default-constructed json value is JSON null, which lets a case send a key that is present
    // but null, as opposed to absent.
    const nlohmann::json null;
    // Program "1.0.9" against "1.0.10" must compare 10 with 9, since as text "10" would sort
    // first. When the shared parts are equal, the version with more parts is newer, which both 1.0
    // and 1.0.0 cases pin down. " 01.0.1 " equals "1.0.1" because blanks and leading zeros do not
    // count. The up-to-date cases without a url show that it is needed only for a newer version.
    const Case cases[] = {
        {"newer, with a changelog", "1.0.1",
         {{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}, {"last_change_message", "## Fixed\n\n- *crash*"}},
         Outcome::NewerVersion, "1.0.2", "Fixed\n\n\u2022 crash"},
        {"newer, changelog absent", "1.0.1", {{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}},
         Outcome::NewerVersion, "1.0.2", ""},
        {"newer, changelog null", "1.0.1",
         {{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}, {"last_change_message", null}},
         Outcome::NewerVersion, "1.0.2", ""},
        {"newer, changelog empty", "1.0.1",
         {{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}, {"last_change_message", ""}},
         Outcome::NewerVersion, "1.0.2", ""},
        {"parts compare as numbers", "1.0.9", {{"main_app_last_version", "1.0.10"}, {"main_app_url", kUrl}},
         Outcome::NewerVersion, "1.0.10", ""},
        {"1.0.0 is newer than 1.0", "1.0", {{"main_app_last_version", "1.0.0"}, {"main_app_url", kUrl}},
         Outcome::NewerVersion, "1.0.0", ""},
        {"outer blanks kept", "1.0.1", {{"main_app_last_version", " 1.0.2\t"}, {"main_app_url", kUrl}},
         Outcome::NewerVersion, " 1.0.2\t", ""},
        {"same", "1.0.1", {{"main_app_last_version", "1.0.1"}, {"main_app_url", kUrl}}, Outcome::UpToDate, "", ""},
        {"same with blanks", "1.0.1", {{"main_app_last_version", " 01.0.1 "}}, Outcome::UpToDate, "", ""},
        {"older, without url", "1.0.1", {{"main_app_last_version", "1.0.0"}}, Outcome::UpToDate, "", ""},
        {"1.0 is not newer than 1.0.0", "1.0.0", {{"main_app_last_version", "1.0"}}, Outcome::UpToDate, "", ""},
    };
    for (const Case& c : cases) {
        service.on("/api/update/", update_answer(c.info));
        // The program's version is fixed at construction, so each case needs its own updater.
        updates::Updater updater(c.program, client());
        updates::UpdateCheckResult result = updater.check_for_update();
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        if (c.outcome == Outcome::NewerVersion) {
            // The lines below dereference the update, so a missing one has to end the test here.
            ASSERT_TRUE(result.update) << c.what;
            EXPECT_EQ(result.update->version, c.version) << c.what;
            EXPECT_EQ(result.update->url, kUrl) << c.what;
            EXPECT_EQ(result.update->message, c.message) << c.what;
        } else {
            EXPECT_FALSE(result.update) << c.what;
        }
        EXPECT_EQ(updater.failureMessage(), "") << c.what;
        // A check alone does not move the download status, even when it finds a newer version.
        EXPECT_EQ(updater.update_status(), updates::UpdateFlags::PREINIT) << c.what;
    }
    EXPECT_TRUE(log.messages(spdlog::level::err).empty()) << log.all_text();

    auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/api/update/");
    EXPECT_EQ(requests[0].form_value("action"), "check");
}

TEST_F(UpdateCheckTest, AFailedCheckLogsTheLastErrorAndTheLoginTextWhenALoginIsNeeded) {
    updates::Updater updater("1.0.1", client());
    // The replies are used up in order, one per check, so the three checks below depend on each
    // sending exactly one request.
    service.on("/api/update/", std::vector<Reply>{
                                   Reply::json({{"status", "login_required"}}, 401),
                                   Reply::json({{"status", "OK"}}),
                                   update_answer({{"main_app_last_version", "1.0.1"}}),
                               });

    updates::UpdateCheckResult result = updater.check_for_update();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(updater.failureMessage(), "Checking for updates requires logging in to your Orrinvale account.");
    auto errors = log.messages(spdlog::level::err);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Update check failed: login_required");

    // An "OK" answer without "info": a failure, with no last error left by the answer.
    result = updater.check_for_update();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(updater.failureMessage(), "");
    // "None" stands for no last error. It also shows that login_required from the check before is
    // not carried over, although the updater is the same.
    EXPECT_EQ(log.messages(spdlog::level::err).back(), "Update check failed: None");

    result = updater.check_for_update();
    EXPECT_EQ(result.outcome, Outcome::UpToDate);
    EXPECT_EQ(updater.failureMessage(), "");

    // Any other failure leaves the reason in the log only.
    service.on("/api/update/", Reply::json({{"status", "maintenance"}}, 503));
    // Here the log names the HTTP status 503 and not the body's "maintenance", whereas the 401
    // above was logged by its body's login_required.
    EXPECT_EQ(updater.check_for_update().outcome, Outcome::Failed);
    EXPECT_EQ(updater.failureMessage(), "");
    EXPECT_EQ(log.messages(spdlog::level::err).back(), "Update check failed: 503");
}

TEST_F(UpdateCheckTest, AnswersThatDoNotHoldWhatTheCheckReads) {
    const std::string malformed = "Update check response was malformed.\n";
    const std::string unexpected = "Unexpected error while checking for updates.\n";
    struct Case {
        const char* what;
        const char* program;
        nlohmann::json info;
        // Only the start of the log text is compared; what follows the line break is left open.
        std::string log_start;
    };
    const nlohmann::json null;
    // A missing key, a version part that is not a number, or a changelog that is not text counts
    // as malformed. A version of the wrong JSON type, number or null, takes the other path and
    // logs the unexpected error. The braces around "a" and "b" make a JSON array, not a key with
    // its value.
    const Case cases[] = {
        {"no version", "1.0.1", {{"main_app_url", kUrl}}, malformed},
        {"no url when newer", "1.0.1", {{"main_app_last_version", "1.0.2"}}, malformed},
        {"a bad part", "1.0.1", {{"main_app_last_version", "1.0.2-beta"}, {"main_app_url", kUrl}}, malformed},
        {"a bad part in the program's version", "dev", {{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}},
         malformed},
        {"a changelog that is not text", "1.0.1",
         {{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}, {"last_change_message", {"a", "b"}}}, malformed},
        {"a version that is a number", "1.0.1", {{"main_app_last_version", 2}, {"main_app_url", kUrl}}, unexpected},
        {"a version that is null", "1.0.1", {{"main_app_last_version", null}, {"main_app_url", kUrl}}, unexpected},
    };
    for (const Case& c : cases) {
        service.on("/api/update/", update_answer(c.info));
        // The log gathers errors over all cases, so the count taken before the check proves that
        // this one adds exactly one.
        std::size_t before = log.messages(spdlog::level::err).size();
        updates::Updater updater(c.program, client());
        EXPECT_EQ(updater.check_for_update().outcome, Outcome::Failed) << c.what;
        EXPECT_EQ(updater.failureMessage(), "") << c.what;
        auto errors = log.messages(spdlog::level::err);
        ASSERT_EQ(errors.size(), before + 1) << c.what << "\n" << log.all_text();
        EXPECT_EQ(errors.back().rfind(c.log_start, 0), 0u) << c.what << ": " << errors.back();
    }
}

TEST_F(UpdateCheckTest, OverlappingChecksShareTheUpdater) {
    service.on("/api/update/", update_answer({{"main_app_last_version", "1.0.2"}, {"main_app_url", kUrl}}));
    updates::Updater updater("1.0.1", client());
    // Sized before the threads start and never resized, so each thread's reference stays valid and
    // each writes only its own element.
    std::vector<updates::UpdateCheckResult> results(4);
    std::vector<std::thread> checks;
    for (auto& result : results)
        checks.emplace_back([&updater, &result] { result = updater.check_for_update(); });
    // Every thread must be joined before the results are read, and before its std::thread is
    // destroyed, which would otherwise terminate the program.
    for (auto& check : checks)
        check.join();
    for (const auto& result : results) {
        EXPECT_EQ(result.outcome, Outcome::NewerVersion);
        ASSERT_TRUE(result.update);
        EXPECT_EQ(result.update->version, "1.0.2");
    }
    // Four requests for four checks: overlapping checks are neither merged nor answered from an
    // earlier result.
    EXPECT_EQ(service.requests().size(), 4u);
}
