// Progress of a download: the throttle, the smoothed speed and the capped percentage on a clock the
// test sets, and the reports of a real transfer over several parts.

#include "download_test_support.h"
#include "service/download_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace pagewell::service;
using namespace pw_test;
using namespace std::chrono_literals;

namespace {

using download_detail::DownloadProgress;
using download_detail::emitProgressAt;
using download_detail::ProgressMoment;

struct Report {
    std::int64_t done;
    std::int64_t total;
    double speed;
    double percentage;
};

TEST(DownloadProgressTest, ReportsAreThrottledSmoothedAndCapped) {
    struct Step {
        double at;  // seconds after the start
        std::int64_t done;
        bool force;
        bool reported;
        double speed;
        double percentage;
    };
    // Times that binary fractions hold exactly, so the 0.2 s comparisons are the code's, not rounding's.
    const std::vector<Step> steps = {
        {0.125, 100, false, false, 0.0, 0.0},        // within 0.2 s of the start
        {0.25, 500, false, true, 2000.0, 50.0},      // the first speed as measured: 500 B in 0.25 s
        {0.375, 600, false, false, 2000.0, 50.0},    // within 0.2 s of the last report
        {0.5, 1100, false, true, 2120.0, 100.0},     // 0.7 x 2000 + 0.3 x (600 B / 0.25 s); 110 % capped
        {0.5078125, 1100, true, true, 1484.0, 100.0},  // forced just after a report: no bytes, 0.7 x 2120
    };
    DownloadProgress progress;
    progress.state.totalDownloadSize = 1000;
    const double start = 5000.0;
    progress.last_report_steady = start;
    std::vector<Report> reports;
    auto callback = [&](std::int64_t done, std::int64_t total, double speed, double percentage) {
        reports.push_back({done, total, speed, percentage});
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        const std::size_t before = reports.size();
        progress.state.downloadedSize = step.done;
        emitProgressAt(callback, progress, step.force, {1.7e9 + step.at, start + step.at});
        EXPECT_EQ(reports.size(), before + (step.reported ? 1 : 0));
        EXPECT_NEAR(progress.state.transferSpeed, step.speed, 1e-6);
        EXPECT_EQ(progress.state.downloadPercentage, step.percentage);
        if (step.reported) {
            EXPECT_EQ(progress.state.lastProgressTime, 1.7e9 + step.at);
            EXPECT_EQ(progress.state.lastProgressSize, step.done);
            EXPECT_EQ(reports.back().done, step.done);
            EXPECT_EQ(reports.back().total, 1000);
            EXPECT_EQ(reports.back().speed, progress.state.transferSpeed);
            EXPECT_EQ(reports.back().percentage, progress.state.downloadPercentage);
        }
    }
}

TEST(DownloadProgressTest, AnUnknownTotalKeepsThePercentageAndNoCallbackStillUpdates) {
    DownloadProgress progress;
    progress.last_report_steady = 10.0;
    progress.state.downloadedSize = 400;
    emitProgressAt(nullptr, progress, false, {20.0, 10.5});
    EXPECT_EQ(progress.state.downloadPercentage, 0.0);
    EXPECT_NEAR(progress.state.transferSpeed, 800.0, 1e-9);
    EXPECT_EQ(progress.state.lastProgressSize, 400);
    EXPECT_EQ(progress.state.lastProgressTime, 20.0);

    // A report without bytes leaves the speed at 0, so the next one is taken as measured.
    DownloadProgress idle;
    idle.last_report_steady = 10.0;
    emitProgressAt(nullptr, idle, false, {20.0, 10.5});
    EXPECT_EQ(idle.state.transferSpeed, 0.0);
    idle.state.downloadedSize = 300;
    emitProgressAt(nullptr, idle, false, {21.0, 11.0});
    EXPECT_NEAR(idle.state.transferSpeed, 600.0, 1e-9);
}

TEST_F(DownloadTest, ReportsOfAllPartsNeverOverlapAndComeAtMostEveryFifthOfASecond) {
    const std::string source = source_bytes(4 * 40000);
    Reply slow = file_reply(source);
    slow.piece_size = 1000;
    slow.piece_pause = 15ms;  // each part about 0.6 s
    service.on(kFilePath, slow);

    struct Call {
        std::chrono::steady_clock::time_point at;
        std::thread::id thread;
        Report report;
    };
    std::vector<Call> calls;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    DownloadOptions options;
    options.chunkSize = 1000;  // a piece written and recorded as each arrives
    options.progressCallback = [&](std::int64_t done, std::int64_t total, double speed, double percentage) {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        calls.push_back({std::chrono::steady_clock::now(), std::this_thread::get_id(), {done, total, speed, percentage}});
        std::this_thread::sleep_for(2ms);  // widens the window in which a second call would overlap
        inside.fetch_sub(1);
    };
    const DownloadState state = download(options);

    EXPECT_FALSE(overlapped);
    EXPECT_EQ(sha256_hex_of_file(destination), sha256_hex(source));
    ASSERT_GE(calls.size(), 2u) << "regular reports during the transfer, then the last";
    const Call& last = calls.back();
    EXPECT_EQ(last.thread, std::this_thread::get_id()) << "the last report comes from the calling thread";
    EXPECT_EQ(last.report.done, state.totalDownloadSize);
    EXPECT_EQ(last.report.percentage, 100.0);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_NE(calls[i].thread, std::this_thread::get_id()) << "regular reports come from the parts";
        EXPECT_LE(calls[i].report.percentage, 100.0);
        // 0.2 s between reports on the code's clock; the slack covers a thread delayed between
        // reading that clock and calling.
        if (i > 0) {
            EXPECT_GE(calls[i].at - calls[i - 1].at, 150ms) << i;
        }
    }
}

TEST_F(DownloadTest, AnErrorOfTheProgressCallbackEndsTheTransferWithIt) {
    const std::string source = source_bytes(4 * 20000);
    Reply slow = file_reply(source);
    slow.piece_size = 1000;
    slow.piece_pause = 15ms;
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        FakeService fresh;
        fresh.on(kFilePath, slow);
        auto fresh_client = client_for(fresh.base_url());
        DownloadOptions options;
        options.maxWorkers = workers;
        options.chunkSize = 1000;
        options.progressCallback = [](std::int64_t, std::int64_t, double, double) {
            throw std::runtime_error("the progress display is gone");
        };
        const DownloadOutcome outcome =
            outcome_of_download([&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options); });
        EXPECT_EQ(outcome.kind, "other");
        EXPECT_EQ(outcome.message, "the progress display is gone");
    }
}

}  // namespace
