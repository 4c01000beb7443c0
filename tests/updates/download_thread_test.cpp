// The updater's download thread against the fake service: status sequences, retries, failures and
// their texts, the archive test, cancellation and the wait for the end.

#include "platform/platform.h"
#include "service/download_test_support.h"
#include "service/log_capture.h"
#include "support/scoped_temp_folder.h"
#include "support/zip_fixture.h"
#include "updates/download_address.h"
#include "updates/updater.h"
#include "zip_of_zeros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace pagewell;
using namespace std::chrono_literals;
using pw_test::FakeService;
using pw_test::Reply;
namespace Flags = updates::UpdateFlags;

namespace {

// The leading slash is part of the path the fake service is asked about; url() drops it before
// appending the rest to base_url().
constexpr const char* kArchivePath = "/files/pagewell-1.2.0.zip";

// A small update archive: a program, a data file in a folder, filler that spreads the download
// over several progress reports.
std::string update_archive() {
    return pw_test::make_zip({{"Pagewell", "#!/bin/sh\necho new\n"},
                              {"data/", ""},
                              {"data/notes.txt", "new data"},
                              {"filler.bin", pw_test::source_bytes(400000)}});
}

// The archive served slowly, in pieces of `piece` bytes with `pause` between them.
Reply slow_archive(const std::string& body, std::size_t piece, std::chrono::milliseconds pause,
                   const std::string& accept_ranges = "") {
    // With accept_ranges left empty the archive is streamed in one body; "bytes" lets the
    // downloader split it into ranges.
    Reply reply = pw_test::file_reply(body, accept_ranges);
    reply.piece_size = piece;
    reply.piece_pause = pause;
    return reply;
}

// Runs a real Updater against a fake service and records each event it fires, so that a test can
// compare whole sequences afterwards. Members are built in the order they are declared: the
// service must precede the updater, whose client is given its base URL.
class DownloadThreadTest : public testing::Test {
protected:
    // Status and percentage are read inside the callback, because by the time a test looks at the
    // updater both may have moved on.
    struct Seen {
        int flag;
        int status;
        double percentage;
        std::thread::id thread;
    };

    // The constructor's body runs after the member initializers, so the updater already exists
    // when the callbacks are set on it.
    DownloadThreadTest() { record_every_event(); }

    std::string url() const { return service.base_url() + std::string(kArchivePath).substr(1); }

    // Every status and event flag, recorded with the status, the percentage and the thread it fired on.
    void record_every_event() {
        // Flags are walked as two runs of consecutive numbers, first the statuses and then the
        // progress events. A flag outside both runs would not be recorded, and a test would miss
        // it without any failure.
        std::vector<int> flags;
        for (int flag = Flags::ACCESS_DENIED; flag <= Flags::SUCCESSFUL; ++flag)
            flags.push_back(flag);
        for (int flag = Flags::TOTAL_DOWNLOAD_SIZE_UPDATE; flag <= Flags::TRANSFER_SPEED_UPDATE; ++flag)
            flags.push_back(flag);
        for (const int flag : flags)
            updater->set_event(flag, [this, flag](updates::Updater& u) {
                // Callbacks come on the download thread, on the downloader's part threads and, for
                // stop(), on the test's own thread, while the test may be reading the list.
                std::lock_guard lock(mutex);
                seen.push_back({flag, u.update_status(), u.download_percentage(), std::this_thread::get_id()});
            });
    }

    // Hands out a copy, so callers can go through it without holding the lock while more events
    // arrive.
    std::vector<Seen> events() {
        std::lock_guard lock(mutex);
        return seen;
    }

    // The statuses seen, the progress events left out.
    std::vector<int> statuses() {
        // Relies on the numbering: the status flags lie below TOTAL_DOWNLOAD_SIZE_UPDATE, the
        // first progress flag.
        std::vector<int> out;
        for (const Seen& s : events())
            if (s.flag < Flags::TOTAL_DOWNLOAD_SIZE_UPDATE)
                out.push_back(s.flag);
        return out;
    }

    std::size_t count(int flag) {
        // One copy is kept for both iterators; two calls to events() would give a begin and an end
        // of different vectors.
        const auto all = events();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Seen& s) { return s.flag == flag; }));
    }

    // Starts the download and waits for its end.
    void download(const std::string& address, bool invoke_error_events = true) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later checks still run.
        ASSERT_TRUE(updater->download_update(address, std::nullopt, std::nullopt, invoke_error_events));
        ASSERT_TRUE(updater->download_completed());
    }

    void wait_until(const std::function<bool()>& done) {
        // The limit is there to end a hanging test, not to measure anything: a condition that
        // holds early ends the wait within about 2 ms.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        // Asks once more after the loop, so a condition that came true just at the deadline still
        // passes.
        ASSERT_TRUE(done());
    }

    std::vector<std::string> errors() const { return log.messages(spdlog::level::err); }
    std::vector<std::string> warnings() const { return log.messages(spdlog::level::warn); }
    std::vector<std::string> infos() const { return log.messages(spdlog::level::info); }

    // The download folder lies in the test's own temporary folder, made before the updater.
    pw_test::TempDir dir{"pwupdatedl"};
    pw_test::ScopedTempFolder temp_folder{dir.path()};
    FakeService service;
    pw_test::LogCapture log;
    // Held by pointer so that a test can destroy the updater itself and look at what its end does.
    std::shared_ptr<updates::Updater> updater = std::make_shared<updates::Updater>(
        "1.0.1", std::shared_ptr<service::OrrinvaleApiClient>(pw_test::client_for(service.base_url())));
    // Guards seen.
    std::mutex mutex;
    std::vector<Seen> seen;
};

}  // namespace

TEST(DownloadAddressTest, OnlyHttpsOrThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.example.com/pagewell.zip", true},
        {"HTTPS://updates.example.com/pagewell.zip", true},
        {"http://127.0.0.1:8000/pagewell.zip", true},
        {"http://127.45.6.7/pagewell.zip", true},
        {"http://localhost:8000/pagewell.zip", true},
        {"http://LocalHost/pagewell.zip", true},
        {"http://[::1]:8000/pagewell.zip", true},
        {"http://user@127.0.0.1/pagewell.zip", true},
        {"http://updates.example.com/pagewell.zip", false},
        {"http://127.0.0.1.example.com/pagewell.zip", false},
        {"http://127.0.0.1@updates.example.com/pagewell.zip", false},
        {"http://128.0.0.1/pagewell.zip", false},
        {"http://127.0.0.256/pagewell.zip", false},
        {"http://localhost.example.com/pagewell.zip", false},
        {"http://updates.example.com\\@127.0.0.1/pagewell.zip", false},
        {"ftp://127.0.0.1/pagewell.zip", false},
        {"file:///tmp/pagewell.zip", false},
        {"https:///pagewell.zip", false},
        {"", false},
        {"pagewell.zip", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(updates::is_allowed_download_address(url), allowed) << url;
}

// Over byte ranges, so that progress reports come from the downloader's part threads as well.
TEST_F(DownloadThreadTest, ASuccessfulDownloadEndsWithTheProgressAtItsEndAndKeepsTheArchive) {
    const std::string archive = update_archive();
    service.on(kArchivePath, slow_archive(archive, 4096, 25ms, "bytes"));
    // The map goes out as form values; the check of "channel" near the end of this test reads it
    // back from the first request.
    ASSERT_TRUE(updater->download_update(url(), service::StringMap{{"channel", "beta"}}));
    ASSERT_TRUE(updater->download_completed());

    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, Flags::CLEANING_UP, Flags::SUCCESSFUL}));
    const std::vector<Seen> all = events();
    // Keeps the fixed positions below in range: all[2] and the five events counted from the end.
    ASSERT_GE(all.size(), 7u);
    EXPECT_EQ(all[2].flag, Flags::TOTAL_DOWNLOAD_SIZE_UPDATE);
    // After CLEANING_UP: the three progress events at 100.0, then SUCCESSFUL.
    const std::vector<Seen> last(all.end() - 5, all.end());
    EXPECT_EQ(last[0].flag, Flags::CLEANING_UP);
    EXPECT_EQ((std::vector<int>{last[1].flag, last[2].flag, last[3].flag}),
              (std::vector<int>{Flags::DOWNLOADED_SIZE_UPDATE, Flags::TRANSFER_SPEED_UPDATE,
                                Flags::DOWNLOAD_PERCENTAGE_UPDATE}));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(last[i].percentage, 100.0);
    EXPECT_EQ(last[4].flag, Flags::SUCCESSFUL);
    // Progress during the transfer comes in threes, in that order.
    std::size_t reports = 0;
    // Starts after INIT, DOWNLOADING and the total size, and stops before the last five events.
    // With 14 events i takes 3 and 6, which covers 3 to 8, and 9 to 13 are the last five. A report
    // that was torn apart or interleaved with another part's would break the pattern.
    for (std::size_t i = 3; i + 5 < all.size(); i += 3) {
        EXPECT_EQ(all[i].flag, Flags::DOWNLOADED_SIZE_UPDATE) << i;
        EXPECT_EQ(all[i + 1].flag, Flags::TRANSFER_SPEED_UPDATE) << i;
        EXPECT_EQ(all[i + 2].flag, Flags::DOWNLOAD_PERCENTAGE_UPDATE) << i;
        ++reports;
    }
    // Without this the loop above could pass by never running.
    EXPECT_GE(reports, 2u);
    // Part threads may differ from the download thread, so the check is only that nothing fired on
    // the test's thread.
    for (const Seen& s : all)
        EXPECT_NE(s.thread, std::this_thread::get_id()) << s.flag;

    EXPECT_TRUE(updater->finished());
    EXPECT_EQ(updater->update_status(), Flags::SUCCESSFUL);
    EXPECT_EQ(pw_test::read_file(updater->dest_path()), archive);
    EXPECT_EQ(updater->dest_path().parent_path(), platform::user_temp_dir() / "temp-PW" / "pagewell");
    EXPECT_EQ(updater->downloaded_size(), static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(updater->total_download_size(), static_cast<std::int64_t>(archive.size()));
    EXPECT_TRUE(updater->download_time());
    EXPECT_EQ(updater->failureMessage(), "");
    // Empty entries and "bytes=0-0" are left out of the count; more than one other range means the
    // archive really was fetched in parts.
    const auto ranged = pw_test::ranges_received(service, kArchivePath);
    EXPECT_GT(std::count_if(ranged.begin(), ranged.end(), [](const std::string& r) { return r != "" && r != "bytes=0-0"; }), 1);
    EXPECT_EQ(service.requests_to(kArchivePath).front().form_value("channel"), "beta");
    EXPECT_TRUE(errors().empty()) << log.all_text();
}

TEST_F(DownloadThreadTest, TheDownloadFolderIsEmptiedFirst) {
    const fs::path stale = updater->temp_dir() / "old-archive";
    // The folder is made by hand here, before the updater has had a reason to, so that there is
    // something old in it.
    fs::create_directories(updater->temp_dir());
    pw_test::write_file(stale, "left from before");
    service.on(kArchivePath, pw_test::file_reply(update_archive()));
    download(url());
    EXPECT_FALSE(fs::exists(stale));
    // The folder is listed in full, so this also fails if the download leaves working files of its
    // own beside the archive.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(updater->temp_dir()))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{updater->dest_path()});
}

TEST_F(DownloadThreadTest, TwoLostConnectionsAndThenTheArchive) {
    const std::string archive = update_archive();
    // Streamed: each attempt asks twice, and the second answer stalls inside its body.
    Reply stall = slow_archive(archive, 1000, 3000ms);
    // Replies are used up in order: an answer and a stall for the first attempt, the same for the
    // second, and the fifth reply opens the third attempt.
    service.on(kArchivePath, std::vector<Reply>{pw_test::file_reply(archive, ""), stall, pw_test::file_reply(archive, ""),
                                                 stall, pw_test::file_reply(archive, "")});
    // In seconds: 0.3 is far below the stall of 3000 ms, so the read gives up long before the next
    // piece would come.
    updater->readTimeout = 0.3;
    updater->retryDelay = 0.25;
    const auto start = std::chrono::steady_clock::now();
    download(url());
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(updater->update_status(), Flags::SUCCESSFUL);
    const std::vector<std::string> warned = warnings();
    ASSERT_EQ(warned.size(), 2u) << log.all_text();
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text. What follows it depends on the error and is not compared.
    EXPECT_EQ(warned[0].rfind("Update download attempt 1/3 failed: ", 0), 0u) << warned[0];
    EXPECT_EQ(warned[1].rfind("Update download attempt 2/3 failed: ", 0), 0u) << warned[1];
    EXPECT_EQ(infos(), (std::vector<std::string>{"Retrying update download. Attempt 2/3.",
                                                 "Retrying update download. Attempt 3/3."}));
    // Only a lower bound, since the two stalls add their own time to the pauses.
    EXPECT_GE(elapsed, 500ms) << "two pauses of 0.25 s";
    EXPECT_EQ(pw_test::read_file(updater->dest_path()), archive);
}

TEST_F(DownloadThreadTest, ThreeLostConnectionsEndTheDownload) {
    // Short, because this test does not measure the pauses and would otherwise sit through two of
    // them.
    updater->retryDelay = 0.05;
    download("http://127.0.0.1:" + std::to_string(pw_test::dead_port()) + "/pagewell.zip");

    // DOWNLOADING appears once for three attempts: a retry is logged but does not repeat the
    // status.
    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, Flags::CONNECTION_ERROR}));
    EXPECT_EQ(warnings().size(), 2u) << "no warning after the last attempt";
    EXPECT_EQ(infos().size(), 2u);
    const std::vector<std::string> failed = errors();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("A connection error was encountered while attempting to download file.\n", 0), 0u);
    EXPECT_FALSE(fs::exists(updater->dest_path()));
    EXPECT_TRUE(fs::is_directory(updater->temp_dir())) << "the folder stays";
    EXPECT_EQ(updater->failureMessage(), "");
}

TEST_F(DownloadThreadTest, AStallBeforeTheHeadersIsATimeOutAndInsideTheBodyALostConnection) {
    const std::string archive = update_archive();
    // The delay of 2000 ms comes before the headers and outlasts the read timeout of 0.3 s, so no
    // answer has begun when the client gives up.
    Reply stall_headers = pw_test::file_reply(archive, "");
    stall_headers.delay_before_headers = 2000ms;
    struct Case {
        const char* what;
        std::vector<Reply> replies;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"before the headers", {stall_headers}, Flags::READ_TIMEOUT,
         "A timeout error was encountered while attempting to download file.\n"},
        {"inside the body", {pw_test::file_reply(archive, ""), slow_archive(archive, 1000, 2000ms)},
         Flags::CONNECTION_ERROR, "A connection error was encountered while attempting to download file.\n"},
    };
    updater->readTimeout = 0.3;
    // With one attempt the first failure is final, so a case needs no replies for retries and its
    // status is that of the failure itself.
    updater->maxDownloadAttempts = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A service per case starts with its own list of replies. The updater's client was made
        // for the fixture's service, but the download goes to the full address it is given.
        FakeService fresh;
        fresh.on(kArchivePath, c.replies);
        download(fresh.base_url() + std::string(kArchivePath).substr(1));
        EXPECT_EQ(updater->update_status(), c.status);
        // The log is not cleared between cases, so the line that belongs to this one is the last.
        ASSERT_FALSE(errors().empty());
        EXPECT_EQ(errors().back().rfind(c.line, 0), 0u) << errors().back();
    }
}

TEST_F(DownloadThreadTest, RefusalsAreNotRetriedAndCarryTheirTexts) {
    const std::string login = "Downloading this update requires logging in to your Orrinvale account.";
    struct Case {
        const char* what;
        Reply reply;
        int status;
        std::string failure_message;
    };
    // For a 403 the message is the first entry of the reply's "errors"; an empty list or a body
    // that is no JSON leaves it empty without changing the status. The text for a 401 does not
    // come from the reply. The order matters too: the empty message after "Your plan has ended."
    // shows that each download resets it.
    const Case cases[] = {
        {"404", Reply::json({{"status", "not_found"}}, 404), Flags::HTTP_404_ERROR, ""},
        {"401", Reply::json({{"status", "login_required"}}, 401), Flags::LOGIN_REQUIRED, login},
        {"403 with two reasons", Reply::json({{"errors", {"Your plan has ended.", "second"}}}, 403),
         Flags::ACCESS_DENIED, "Your plan has ended."},
        {"403 with an empty list", Reply::json({{"errors", nlohmann::json::array()}}, 403), Flags::ACCESS_DENIED, ""},
        {"403 without JSON", Reply::text(403, "Forbidden"), Flags::ACCESS_DENIED, ""},
        {"500", Reply::json({{"status", "error"}}, 500), Flags::HTTP_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeService fresh;
        fresh.on(kArchivePath, c.reply);
        // Drops the previous case's events, so that statuses() shows this download alone.
        seen.clear();
        download(fresh.base_url() + std::string(kArchivePath).substr(1));
        EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, c.status}));
        EXPECT_EQ(updater->failureMessage(), c.failure_message);
        EXPECT_EQ(fresh.requests_to(kArchivePath).size(), 1u) << "not retried";
        EXPECT_EQ(errors().back().rfind("An HTTP error was encountered while attempting to download file.\n", 0), 0u);
    }
    // Checked once for all the cases: a retry in any of them would have logged a warning.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(DownloadThreadTest, WhatIsNoInstallableArchiveIsDeleted) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string line;
    };
    // The two bodies fail at different stages. The page is no zip archive at all and counts as a
    // wrong answer, HTTP_ERROR; the second archive has the form of a zip, and only reading its
    // members shows the bad CRC, so it counts as incomplete.
    const Case cases[] = {
        {"a web page", "<!DOCTYPE html><html><body>Sign in</body></html>", Flags::HTTP_ERROR,
         "Downloaded update is not a zip archive: " + platform::path_to_utf8(updater->dest_path())},
        {"a member with a bad CRC", pw_test::make_zip({{"Pagewell", "new"}, pw_test::damaged_member("data.txt", "damaged")}),
         Flags::INCOMPLETE_DOWNLOAD, "The downloaded file was incomplete or corrupted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on(kArchivePath, pw_test::file_reply(c.body, ""));
        seen.clear();
        download(url());
        EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, c.status}));
        EXPECT_EQ(errors().back().rfind(c.line, 0), 0u) << errors().back();
        // Both bodies arrived in full, so it is the updater that has to remove the file once the
        // test of it fails.
        EXPECT_FALSE(fs::exists(updater->dest_path()));
        EXPECT_EQ(updater->failureMessage(), "");
    }
}

TEST_F(DownloadThreadTest, PlainHttpToAnotherMachineIsRefusedBeforeAnythingIsSent) {
    // Everything the client sends goes through the fake service as its proxy.
    updater->apiClient()->set_proxy(service.base_url());
    download("http://updates.example.com/pagewell.zip");
    // The refusal comes after DOWNLOADING, as an ordinary failed download with its event and log
    // line.
    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, Flags::HTTP_ERROR}));
    EXPECT_EQ(errors().back().rfind("A request error was encountered while attempting to download file.\n", 0), 0u);
    EXPECT_TRUE(service.requests().empty());

    // The same road to this machine does reach the proxy.
    download("http://localhost:9/pagewell.zip");
    // Only the arrival at the proxy matters, so the outcome of this download is not checked. It
    // shows that the empty list above was due to the refusal and not to a proxy that was never
    // used.
    ASSERT_EQ(service.requests().size(), 1u);
    // A client sends a proxy the whole address, not just the path, which is how the intended host
    // can be seen here.
    EXPECT_EQ(service.requests()[0].target, "http://localhost:9/pagewell.zip");
}

TEST_F(DownloadThreadTest, ACancelDuringThePauseBetweenAttemptsEndsItAtOnce) {
    // Much longer than the 5 s allowed below, so the test can pass only if stop() cuts the pause
    // short.
    updater->retryDelay = 30;
    ASSERT_TRUE(updater->download_update("http://127.0.0.1:" + std::to_string(pw_test::dead_port()) + "/pagewell.zip"));
    // The warning about the failed attempt is the sign that the first attempt is over and the
    // pause is next.
    wait_until([&] { return !warnings().empty(); });
    const auto stopped = std::chrono::steady_clock::now();
    updater->stop();
    ASSERT_TRUE(updater->download_completed());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    // CANCELLED comes twice, once from stop() and once from the download thread as it ends.
    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, Flags::CANCELLED, Flags::CANCELLED}));
    EXPECT_EQ(infos().size(), 0u) << "no second attempt";
}

TEST_F(DownloadThreadTest, AStopBeforeTheThreadBeginsCancelsOnlyAndLeavesTheFolder) {
    std::function<void()> held;
    // Keeps the thread's body instead of running it, so the test can place stop() exactly between
    // the start and the first step of the download.
    updater->thread_starter = [&](std::function<void()> body) { held = std::move(body); };
    const fs::path kept = updater->temp_dir() / "kept";
    fs::create_directories(updater->temp_dir());
    pw_test::write_file(kept, "kept");
    // A file at the archive's own path, to tell apart what a cancel removes from what it leaves.
    pw_test::write_file(updater->dest_path(), "partial");
    ASSERT_TRUE(updater->download_update(url()));
    updater->stop();
    // Runs the held body on a real second thread, since the checks below compare thread ids, and
    // joins it before they begin.
    std::thread(std::move(held)).join();

    const std::vector<Seen> all = events();
    // No INIT: a download that was stopped before it began goes straight to its cancelled end.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].flag, Flags::CANCELLED);
    EXPECT_EQ(all[0].thread, std::this_thread::get_id()) << "stop() fires it on its own thread";
    EXPECT_EQ(all[1].flag, Flags::CANCELLED);
    EXPECT_NE(all[1].thread, std::this_thread::get_id());
    // A normal start empties the folder, so the surviving file shows that this step was not
    // reached, while the archive's path is cleared all the same.
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(updater->dest_path()));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(updater->download_completed());
}

TEST_F(DownloadThreadTest, AStopDuringTheTransferIsReportedByBothThreads) {
    const std::string archive = update_archive();
    service.on(kArchivePath, slow_archive(archive, 4096, 100ms));
    ASSERT_TRUE(updater->download_update(url()));
    // Bytes have been counted, so the stop falls inside the transfer and not before it; the pauses
    // of 100 ms keep it going meanwhile.
    wait_until([&] { return updater->downloaded_size() > 0; });

    // A second start is refused while this one runs, whatever it names.
    const std::string name = updater->temp_name();
    // The refused call must not take over the new name either, because the running download still
    // works under the old one.
    EXPECT_FALSE(updater->download_update(url(), std::nullopt, "another-name"));
    EXPECT_EQ(updater->temp_name(), name);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Download already in progress."});

    updater->stop();
    ASSERT_TRUE(updater->download_completed());
    std::vector<Seen> cancelled;
    for (const Seen& s : events())
        if (s.flag == Flags::CANCELLED)
            cancelled.push_back(s);
    ASSERT_EQ(cancelled.size(), 2u);
    // The order is fixed: stop() fires its event on the caller's thread first, and the download
    // thread reports when it notices.
    EXPECT_EQ(cancelled[0].thread, std::this_thread::get_id());
    EXPECT_NE(cancelled[1].thread, std::this_thread::get_id());
    EXPECT_EQ(count(Flags::SUCCESSFUL), 0u);
    EXPECT_EQ(updater->update_status(), Flags::CANCELLED);
    EXPECT_FALSE(fs::exists(updater->dest_path()));
    // A cancel is the user's wish and not a failure, so it writes no error line.
    EXPECT_TRUE(errors().empty()) << log.all_text();
}

// An archive that unpacks to 8 GiB takes the check many seconds to read through; a stop while it
// runs ends the download as cancelled at once, and the next download is accepted.
TEST_F(DownloadThreadTest, AStopWhileTheArchiveIsCheckedCancelsAtOnceAndTheNextDownloadRuns) {
    // The size is given in MiB, so 8 * 1024 makes 8 GiB unpacked, while the archive that is sent
    // stays far smaller because zeros compress well.
    const std::string huge = pw_update_test::zip_of_zeros(8 * 1024);
    service.on(kArchivePath, pw_test::file_reply(huge));
    ASSERT_TRUE(updater->download_update(url()));
    // The transfer has ended once all of it was counted; the check follows at once.
    wait_until([&] { return updater->downloaded_size() == static_cast<std::int64_t>(huge.size()); });
    // Gives the check time to get going, so that the stop lands inside it.
    std::this_thread::sleep_for(200ms);
    // Had the check already ended, the status would be a final one and the stop would prove
    // nothing.
    ASSERT_EQ(updater->update_status(), Flags::DOWNLOADING) << "still checking";

    const auto stopped = std::chrono::steady_clock::now();
    updater->stop();
    EXPECT_TRUE(updater->download_completed());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING, Flags::CANCELLED, Flags::CANCELLED}));
    EXPECT_EQ(updater->update_status(), Flags::CANCELLED);
    EXPECT_FALSE(fs::exists(updater->dest_path()));

    service.on(kArchivePath, pw_test::file_reply(update_archive()));
    download(url());
    // seen still holds the cancelled run, so the final status is compared here and not the
    // sequence.
    EXPECT_EQ(updater->update_status(), Flags::SUCCESSFUL);
}

TEST_F(DownloadThreadTest, WithoutErrorEventsAFailureIsStoredSilently) {
    service.on(kArchivePath, Reply::json({{"status", "not_found"}}, 404));
    download(url(), false);
    // The failure's own event is missing, although the status it would have announced is stored
    // and can be asked for.
    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::DOWNLOADING}));
    EXPECT_EQ(updater->update_status(), Flags::HTTP_404_ERROR);
    EXPECT_TRUE(updater->finished());

    // A stop still reports itself.
    service.on(kArchivePath, slow_archive(update_archive(), 4096, 100ms));
    ASSERT_TRUE(updater->download_update(url(), std::nullopt, std::nullopt, false));
    wait_until([&] { return updater->downloaded_size() > 0; });
    updater->stop();
    ASSERT_TRUE(updater->download_completed());
    // Counted over both downloads, but the first ended with a 404, so both events belong to the
    // stop.
    EXPECT_EQ(count(Flags::CANCELLED), 2u);
}

TEST_F(DownloadThreadTest, AFolderThatCannotBeMadeIsAnUnknownError) {
    // A file where the folder's parent must be.
    fs::create_directories(updater->temp_dir().parent_path().parent_path());
    // With a plain file in the place of the parent, the download folder cannot be created below
    // it.
    pw_test::write_file(updater->temp_dir().parent_path(), "in the way");
    service.on(kArchivePath, pw_test::file_reply(update_archive()));
    // Whatever the failure prints to stderr is caught and thrown away, to keep it out of the
    // test's output.
    testing::internal::CaptureStderr();
    download(url());
    testing::internal::GetCapturedStderr();
    // INIT without DOWNLOADING shows that the folder is made between the two, before any request
    // goes out.
    EXPECT_EQ(statuses(), (std::vector<int>{Flags::INIT, Flags::UNKNOWN_ERROR}));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("An unhandled error was encountered while attempting to download file.\n", 0), 0u);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(DownloadThreadTest, AThreadThatCannotStartFailsOnTheCallersThread) {
    // The kind of exception std::thread throws when the system has no thread to give.
    updater->thread_starter = [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); };
    // The exception must not reach the caller: the start reports false, and the event and the log
    // line carry the failure.
    EXPECT_FALSE(updater->download_update(url()));
    const std::vector<Seen> all = events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].flag, Flags::UNKNOWN_ERROR);
    EXPECT_EQ(all[0].thread, std::this_thread::get_id());
    EXPECT_EQ(errors().at(0).rfind("Failed to start updater download.\n", 0), 0u);
    // Nothing runs, so nothing refuses the next start.
    updater->thread_starter = nullptr;
    service.on(kArchivePath, pw_test::file_reply(update_archive()));
    download(url());
    EXPECT_EQ(updater->update_status(), Flags::SUCCESSFUL);
}

TEST_F(DownloadThreadTest, TheUpdatersEndStopsItsDownloadAndCutsItsCheckWithinASecond) {
    // One byte a second, so this transfer cannot finish during the test and has to be stopped.
    Reply crawl = pw_test::file_reply(update_archive(), "");
    crawl.piece_size = 1;
    crawl.piece_pause = 1s;
    service.on(kArchivePath, crawl);
    Reply slow_check = Reply::json({{"status", "OK"}, {"info", {{"main_app_last_version", "0.0.0"}}}});
    // Longer than the second allowed for the end, so a destructor that waited for the answer would
    // fail the test.
    slow_check.delay_before_headers = 3s;
    service.on("/api/update/", slow_check);
    // Atomic because the callback may run on another thread than the one that reads them.
    std::atomic<int> delivered{0};
    std::atomic<bool> failed{false};
    updater->start_check([&](updates::UpdateCheckResult result) {
        // The outcome is stored before the count goes up, so whoever sees the count also sees the
        // outcome.
        failed = result.outcome == updates::UpdateCheckResult::Outcome::Failed;
        ++delivered;
    });
    ASSERT_TRUE(updater->download_update(url()));
    // Both must be under way before the end begins: the check's request has arrived and the
    // download has counted bytes.
    wait_until([&] { return service.requests_to("/api/update/").size() == 1 && updater->downloaded_size() > 0; });
    EXPECT_EQ(updater->running_checks(), 1u);

    const auto start = std::chrono::steady_clock::now();
    updater.reset();  // as the window's end does: stops, cuts and joins
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // A check that is cut still delivers its result, once and as failed, and has done so by the
    // time the destructor returns.
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(failed);
    // The recorded events belong to the fixture, so they can be read after the updater is gone.
    EXPECT_EQ(statuses().back(), Flags::CANCELLED);
}

TEST_F(DownloadThreadTest, WaitingForTheEnd) {
    // Without a download: an error line, UNKNOWN_ERROR with its event, and the wait is over.
    EXPECT_TRUE(updater->download_completed());
    EXPECT_EQ(errors(), std::vector<std::string>{"download_completed called without an active download."});
    EXPECT_EQ(statuses(), std::vector<int>{Flags::UNKNOWN_ERROR});

    // From the callback of the final status, on the download thread: at once, and a new start is
    // refused there.
    std::optional<bool> waited, restarted;
    updater->set_event(Flags::SUCCESSFUL, [&](updates::Updater& u) {
        // Waiting for the download thread on that very thread could never end, so the call has to
        // return without waiting.
        waited = u.download_completed();
        restarted = u.download_update(url());
    });
    service.on(kArchivePath, pw_test::file_reply(update_archive()));
    download(url());
    // Comparing the optional with true also fails when it is empty, that is, when the callback
    // never ran.
    EXPECT_EQ(waited, true);
    EXPECT_EQ(restarted, false);
    int callbacks = 0;
    EXPECT_TRUE(updater->download_completed([&] { ++callbacks; }));
    EXPECT_EQ(callbacks, 0) << "finished: no wait";
}
