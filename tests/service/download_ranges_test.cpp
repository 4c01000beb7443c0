// The ranged download against the fake service: the probe, the cut into parts, the parts' answers
// and what a failing part does to the others and to the file.

#include "download_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using namespace pagewell::service;
using namespace pw_test;
using namespace std::chrono_literals;

namespace {

// The Range headers of the parts: everything after the first request and the probe.
std::vector<std::string> part_ranges(const FakeService& service) {
    // The parts go out side by side and may reach the service in any order, so the list is sorted
    // before it is returned and callers compare it with a list sorted the same way. The first two
    // requests are checked by position first, because they come one after the other and sorting
    // would mix them with the parts.
    std::vector<std::string> ranges = ranges_received(service);
    EXPECT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "") << "the first request asks for no range";
    EXPECT_EQ(ranges[1], "bytes=0-0") << "the probe";
    ranges.erase(ranges.begin(), ranges.begin() + std::min<std::size_t>(2, ranges.size()));
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// Takes its argument by value and sorts that copy, so the case table stays as written. The order
// is that of text, not of numbers ("bytes=1000-1999" comes before "bytes=2-3"), which does no harm
// as long as both sides of a comparison are sorted this way.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The part size is the file size divided by four, rounded down, and the last part takes what is
// left: 10 bytes give 2, 2, 2 and 4, and 1000003 bytes give three parts of 250000 and one of
// 250003. A file of fewer than four bytes gets one part per byte, so no empty range is asked for.
// The spellings of "bytes" show that its case does not matter.
TEST_F(DownloadTest, TheFileIsCutIntoEqualPartsWithTheRemainderInTheLast) {
    struct Case {
        std::size_t size;
        std::string accept_ranges;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {10, "bytes", {"bytes=0-1", "bytes=2-3", "bytes=4-5", "bytes=6-9"}},
        {3, "BYTES", {"bytes=0-0", "bytes=1-1", "bytes=2-2"}},
        {1, "bytes", {"bytes=0-0"}},
        {1000003, "Bytes", {"bytes=0-249999", "bytes=250000-499999", "bytes=500000-749999", "bytes=750000-1000002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        FakeService fresh;
        const std::string source = source_bytes(c.size, static_cast<std::uint32_t>(c.size));
        fresh.on(kFilePath, file_reply(source, c.accept_ranges));
        auto fresh_client = client_for(fresh.base_url());
        const DownloadState state = downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination);

        EXPECT_EQ(part_ranges(fresh), sorted(c.parts));
        EXPECT_EQ(sha256_hex_of_file(destination), sha256_hex(source));
        EXPECT_EQ(state.downloadedSize, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(state.downloadPercentage, 100.0);
        EXPECT_EQ(state.cancelled, false);
    }
}

// A probe that fails in whatever way only rules out the ranged transfer; it is not an error of the
// download. Each case therefore ends with a whole file and an outcome of "none".
TEST_F(DownloadTest, AProbeThatFindsNoRangesFallsBackToOneStream) {
    const std::string source = source_bytes(6000);
    Reply whole = file_reply(source);
    whole.honour_range = false;
    Reply no_content_range = Reply::text(206, source.substr(0, 1), "application/octet-stream");
    Reply stalled = file_reply(source);
    // Well over the read time-out of 0.5 s set below, so the probe ends by time-out and not by a
    // late answer.
    stalled.delay_before_headers = 3s;
    struct Case {
        std::string name;
        Reply probe;
    };
    const std::vector<Case> cases = {
        {"200 with the whole file", whole},
        {"206 without Content-Range", no_content_range},
        {"an error status", Reply::json({{"status", "ERR"}}, 500)},
        {"no answer within the read time-out", stalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        const Reply probe = c.probe;
        // Only the probe's exact Range value gets the scripted reply. The first request and the
        // fallback stream carry no Range header and get the proper file, so a failure here can
        // come only from how the probe is handled.
        fresh.on(kFilePath, Script([&, probe](const RecordedRequest& r) {
                     return r.header("Range") == "bytes=0-0" ? probe : file_reply(source);
                 }));
        auto fresh_client = client_for(fresh.base_url());
        DownloadOptions options;
        options.readTimeout = 0.5;
        const DownloadOutcome outcome = outcome_of_download(
            [&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options); });
        EXPECT_EQ(outcome.kind, "none") << outcome.message;
        // The third, empty entry is the fallback stream. The list also shows that the probe is not
        // repeated and that no part is asked for after it.
        EXPECT_EQ(ranges_received(fresh), (std::vector<std::string>{"", "bytes=0-0", ""}));
        EXPECT_EQ(read_file(destination), source);
    }
}

// 4000 bytes in parts of 1000; every part but the scripted ones comes slowly, in ten pieces.
Script parts_script(const std::string& source, std::map<std::string, Reply> scripted) {
    // Both arguments are captured by value, because the script is called long after this function
    // has returned. A request without a Range header looks up the empty string, finds nothing
    // scripted and gets the file, so the first request and the probe pass and only the parts named
    // in the map differ.
    return [source, scripted](const RecordedRequest& r) {
        auto it = scripted.find(r.header("Range").value_or(""));
        if (it != scripted.end())
            return it->second;
        Reply slow = file_reply(source);
        slow.piece_size = 100;
        slow.piece_pause = 20ms;
        return slow;
    };
}

// The second part is refused at once, while the others need about 0.2 s each (ten pieces, 20 ms
// apart). Finding those three complete in the file shows that the download waits for the running
// parts before it raises the error.
TEST_F(DownloadTest, APartAnsweredWithTheWholeFileFailsAfterTheOthersHaveEnded) {
    const std::string source = source_bytes(4000);
    Reply whole = file_reply(source);
    whole.honour_range = false;
    service.on(kFilePath, parts_script(source, {{"bytes=1000-1999", whole}}));

    const DownloadOutcome outcome = outcome_of_download([&] { download(); });
    EXPECT_EQ(outcome.kind, "http");
    EXPECT_EQ(outcome.message, "Range request did not return partial content.");
    ASSERT_TRUE(outcome.answer);
    EXPECT_EQ(outcome.answer->status, 200);
    // The other parts were written whole before the error was raised; the failed one stays zero.
    const std::string file = read_file(destination);
    ASSERT_EQ(file.size(), source.size());
    EXPECT_EQ(file.substr(0, 1000), source.substr(0, 1000));
    EXPECT_EQ(file.substr(1000, 1000), std::string(1000, '\0'));
    EXPECT_EQ(file.substr(2000), source.substr(2000));
}

// The two cases swap which end of the file fails first. With one order only, a download that
// reported the lowest or the highest failing part would pass as well.
TEST_F(DownloadTest, OfTwoFailingPartsTheFirstToEndIsReported) {
    const std::string source = source_bytes(4000);
    struct Case {
        std::string early;  // fails at once with 500
        std::string late;   // fails after 300 ms with 403
    };
    for (const Case& c : {Case{"bytes=3000-3999", "bytes=0-999"}, Case{"bytes=0-999", "bytes=3000-3999"}}) {
        SCOPED_TRACE(c.early);
        FakeService fresh;
        Reply late = Reply::json({{"errors", {"late"}}}, 403);
        // Long enough for the other failure, which is answered without delay, to be recorded
        // first.
        late.delay_before_headers = 300ms;
        fresh.on(kFilePath, parts_script(source, {{c.early, Reply::json({{"errors", {"early"}}}, 500)}, {c.late, late}}));
        auto fresh_client = client_for(fresh.base_url());
        const DownloadOutcome outcome =
            outcome_of_download([&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination); });
        ASSERT_EQ(outcome.kind, "http") << outcome.message;
        ASSERT_TRUE(outcome.answer);
        EXPECT_EQ(outcome.answer->status, 500);
        EXPECT_EQ(nlohmann::json::parse(outcome.answer->body)["errors"][0], "early");
        // The first request, the probe and four parts: the early failure does not keep another
        // part from being sent.
        EXPECT_EQ(fresh.requests_to(kFilePath).size(), 6u) << "every part was sent";
    }
}

// With 10 bytes the second part is "bytes=2-3", and only its answer is scripted. The Content-Range
// has to match the part asked for before a byte is written, since the body alone cannot show where
// it belongs.
TEST_F(DownloadTest, APartWithAnotherRangeThanAskedWritesNothing) {
    const std::string source = source_bytes(10);
    auto partial = [&](std::optional<std::string> content_range, std::size_t from, std::size_t length) {
        Reply reply = Reply::text(206, source.substr(from, length), "application/octet-stream");
        // Without a value the header is left out altogether, which is a different case from a
        // header with a wrong value.
        if (content_range)
            reply.headers.emplace_back("Content-Range", *content_range);
        return reply;
    };
    struct Case {
        std::string name;
        Reply part;  // the answer to "bytes=2-3"
        bool accepted;
    };
    // Each refused case differs in one respect: the place, the total or the end of the range, or
    // the header itself. "bytes 4-5/10" has the right length, so a length check would let it
    // through. A total of "*" states no size that could contradict the known 10 bytes, so it is
    // accepted.
    const std::vector<Case> cases = {
        {"another range of the same length", partial("bytes 4-5/10", 4, 2), false},
        {"another total", partial("bytes 2-3/11", 2, 2), false},
        {"a longer range", partial("bytes 2-4/10", 2, 3), false},
        {"no Content-Range", partial(std::nullopt, 2, 2), false},
        {"an unknown total", partial("bytes 2-3/*", 2, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        fresh.on(kFilePath, parts_script(source, {{"bytes=2-3", c.part}}));
        auto fresh_client = client_for(fresh.base_url());
        const DownloadOutcome outcome =
            outcome_of_download([&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination); });
        const std::string file = read_file(destination);
        if (c.accepted) {
            EXPECT_EQ(outcome.kind, "none") << outcome.message;
            EXPECT_EQ(file, source);
            continue;
        }
        EXPECT_EQ(outcome.kind, "http");
        EXPECT_EQ(outcome.message, "Range request did not return the requested range.");
        // The bytes on both sides come from other parts and must be there: the refusal concerns
        // this part alone.
        EXPECT_EQ(file.substr(0, 2), source.substr(0, 2));
        EXPECT_EQ(file.substr(2, 2), std::string(2, '\0')) << "no byte of the wrong range landed";
        EXPECT_EQ(file.substr(4), source.substr(4));
    }
}

TEST_F(DownloadTest, APartLongerOrShorterThanAskedFailsAsIncomplete) {
    // 40 bytes in parts 0-9, 10-19, 20-29 and 30-39; each scripted part names its range rightly.
    const std::string source = source_bytes(40);
    auto part = [](std::string body, const std::string& content_range) {
        Reply reply = Reply::text(206, std::move(body), "application/octet-stream");
        reply.headers.emplace_back("Content-Range", content_range);
        return reply;
    };
    // 26 bytes under a header that promises 10. Written without a limit, the 16 X bytes would land
    // on offsets 10 to 25, in the second and third parts.
    const Reply long_first = part(source.substr(0, 10) + std::string(16, 'X'), "bytes 0-9/40");
    Reply short_last = part(source.substr(30, 4), "bytes 30-39/40");
    // One byte every 50 ms for four bytes. Where both parts are wrong, this order decides the
    // message, because the first failure is the one reported.
    short_last.piece_size = 1;  // ends after the long part
    short_last.piece_pause = 50ms;
    struct Case {
        std::string name;
        std::map<std::string, Reply> parts;
        std::string message;
    };
    // In the last case the first part brings 16 bytes and the last one 4, so the sum is still 40
    // and a check of the total size would find nothing wrong.
    const std::vector<Case> cases = {
        {"a part too long", {{"bytes=0-9", long_first}}, "Range bytes=0-9 ran over the 10 bytes asked."},
        {"a part too short", {{"bytes=30-39", short_last}}, "Range bytes=30-39 ended at 4 of the 10 bytes asked."},
        // The sizes add up: only the parts themselves can tell.
        {"one too long, one as much too short",
         {{"bytes=0-9", part(source.substr(0, 10) + std::string(6, 'X'), "bytes 0-9/40")}, {"bytes=30-39", short_last}},
         "Range bytes=0-9 ran over the 10 bytes asked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        fresh.on(kFilePath, parts_script(source, c.parts));
        auto fresh_client = client_for(fresh.base_url());
        const DownloadOutcome outcome =
            outcome_of_download([&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination); });
        EXPECT_EQ(outcome.kind, "incomplete");
        EXPECT_EQ(outcome.message, c.message);
        // Offsets 10 to 19 belong to the second part, the first place an overlong first part would
        // spoil.
        EXPECT_EQ(read_file(destination).substr(10, 10), source.substr(10, 10)) << "nothing ran over into the next part";
    }
}

TEST_F(DownloadTest, CookiesOfAnAnswerGoWithTheLaterRequests) {
    const std::string source = source_bytes(2000);
    Reply first = file_reply(source);
    first.set_cookies = {"edge=abc; Path=/"};
    // Only the first reply sets the cookie. The probe and the parts are answered without one, so a
    // Cookie header on them must come from what the client kept.
    service.on(kFilePath, std::vector<Reply>{first, file_reply(source)});
    download();
    const auto requests = service.requests_to(kFilePath);
    // The first request, the probe and four parts of 500 bytes.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_FALSE(requests[0].header("Cookie"));
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].header("Cookie"), "edge=abc") << i;
}

}  // namespace
