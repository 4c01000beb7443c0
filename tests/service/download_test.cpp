// The file download against the fake service: what every request carries, the one token refresh,
// the streamed transfer, its failures, the size check and the stop signal.

#include "download_test_support.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pagewell::service;
using namespace pw_test;
using namespace std::chrono_literals;

namespace {

// One row of the field test: what the caller and the client are given, and what each request must
// then carry. The form is a list of pairs and not a map, because the order of the fields is
// checked too.
struct FieldsCase {
    std::string name;
    StringMap payload;
    http::Headers headers;
    std::string access_token;
    // Three states. An empty outer optional leaves the client's product alone, an outer one
    // holding an empty inner one clears it so that no field is sent, and an inner empty string
    // sends the field with no value. In the table, std::optional<std::string>() gives the second
    // state, while std::nullopt gives the first.
    std::optional<std::optional<std::string>> current_product;  // unchanged when not given
    // "<install id>" stands for the id the client made.
    std::vector<std::pair<std::string, std::string>> form;
    // Without a value, the request must have no Authorization header at all.
    std::optional<std::string> authorization;
    std::string accept_encoding;
};

// The same checks run on the first request and on the streamed transfer, so a field added to only
// one of them fails. The caller's values take precedence over the service's in both the form and
// the headers.
TEST_F(DownloadTest, EveryRequestCarriesTheCallersAndTheServicesFields) {
    const std::vector<FieldsCase> cases = {
        {"the service's fields", {}, {}, "", std::nullopt,
         {{"api_key", kApiKey}, {"product_key", kProductKey}, {"client_install_id", "<install id>"}},
         std::nullopt, "identity"},
        {"the caller's fields first and unchanged",
         {{"action", "download"}, {"api_key", "CALLER-KEY"}, {"product_key", "CALLER-PRODUCT"},
          {"client_install_id", "CALLER-ID"}},
         {}, "token-1", std::nullopt,
         {{"action", "download"}, {"api_key", "CALLER-KEY"}, {"product_key", "CALLER-PRODUCT"},
          {"client_install_id", "CALLER-ID"}},
         "Bearer token-1", "identity"},
        {"an empty current product is sent empty", {}, {}, "", std::optional<std::string>(""),
         {{"api_key", kApiKey}, {"product_key", ""}, {"client_install_id", "<install id>"}}, std::nullopt,
         "identity"},
        {"no current product, no field", {}, {}, "", std::optional<std::string>(),
         {{"api_key", kApiKey}, {"client_install_id", "<install id>"}}, std::nullopt, "identity"},
        {"the caller's Authorization and Accept-Encoding win", {},
         {{"authorization", "Basic dXNlcjpwdw=="}, {"accept-encoding", "gzip"}}, "token-2", std::nullopt,
         {{"api_key", kApiKey}, {"product_key", kProductKey}, {"client_install_id", "<install id>"}},
         "Basic dXNlcjpwdw==", "gzip"},
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        // An empty Accept-Ranges keeps the download to a single stream, so exactly two requests
        // follow.
        fresh.on(kFilePath, file_reply(source_bytes(300), ""));
        auto fresh_client = client_for(fresh.base_url());
        fresh_client->set_access_token(c.access_token);
        if (c.current_product)
            fresh_client->set_current_product(*c.current_product);
        DownloadOptions options;
        options.payload = c.payload;
        options.headers = c.headers;
        downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options);

        std::vector<std::pair<std::string, std::string>> expected = c.form;
        // The placeholder can be filled in only after the download, because the client makes its
        // id while it builds the request. The id is read from the client and not fixed here, as it
        // differs for each new client.
        for (auto& [name, value] : expected)
            if (value == "<install id>")
                value = fresh_client->client_install_id();
        const auto requests = fresh.requests_to(kFilePath);
        ASSERT_EQ(requests.size(), 2u) << "the first request and the streamed transfer";
        for (const RecordedRequest& r : requests) {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.form(), expected);
            EXPECT_EQ(r.header("Authorization"), c.authorization);
            // Both spellings are counted, since a lookup by name gives one value and would hide a
            // second header. The caller writes "authorization" in lower case; the client's own
            // must give way to it and not be sent beside it.
            EXPECT_EQ(std::count_if(r.headers.begin(), r.headers.end(),
                                    [](const auto& h) { return h.first == "Authorization" || h.first == "authorization"; }),
                      c.authorization ? 1 : 0);
            EXPECT_EQ(r.header("Accept-Encoding"), c.accept_encoding);
            EXPECT_FALSE(r.header("Referer"));
            EXPECT_FALSE(r.header("Range"));
        }
        // The id is made only when it is needed. A caller's own client_install_id leaves the
        // client without one; otherwise a 32-character id has been made and kept.
        if (std::any_of(c.payload.begin(), c.payload.end(), [](const auto& f) { return f.first == "client_install_id"; })) {
            EXPECT_EQ(fresh_client->client_install_id(), "") << "no install id is made for a caller's";
        } else {
            EXPECT_EQ(fresh_client->client_install_id().size(), 32u);
        }
    }
}

TEST_F(DownloadTest, AStreamedDownloadWritesTheFileAndReportsItsState) {
    // The 17 extra bytes make the size odd, so the last read is a short one for any even buffer
    // size and its bytes must not be lost.
    const std::string source = source_bytes(1024 * 1024 + 17);
    service.on(kFilePath, file_reply(source, ""));

    std::vector<std::string> calls;
    DownloadOptions options;
    options.totalSizeCallback = [&](std::int64_t total) { calls.push_back("total " + std::to_string(total)); };
    std::vector<std::array<double, 4>> reports;
    options.progressCallback = [&](std::int64_t done, std::int64_t total, double speed, double percentage) {
        reports.push_back({double(done), double(total), speed, percentage});
        calls.push_back("progress");
    };
    // Taken from the system clock in seconds since its epoch, because lastProgressTime is on that
    // clock and is compared with it below.
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const DownloadState state = download(options);

    EXPECT_EQ(sha256_hex_of_file(destination), sha256_hex(source));
    const auto total = static_cast<std::int64_t>(source.size());
    EXPECT_EQ(state.downloadedSize, total);
    EXPECT_EQ(state.totalDownloadSize, total);
    EXPECT_EQ(state.downloadPercentage, 100.0);
    EXPECT_EQ(state.lastProgressSize, total);
    EXPECT_GE(state.lastProgressTime, before);
    EXPECT_GT(state.transferSpeed, 0.0);
    EXPECT_EQ(state.cancelled, false);
    ASSERT_FALSE(calls.empty());
    // The total is announced before any progress, so a caller can set up its display first. It
    // comes once, although two answers state a length.
    EXPECT_EQ(calls.front(), "total " + std::to_string(total));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "total " + std::to_string(total)), 1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back()[0], double(total));
    EXPECT_EQ(reports.back()[3], 100.0);
    // Two requests without a Range header: no probe was sent, because the answer did not offer
    // ranges.
    EXPECT_EQ(ranges_received(service), (std::vector<std::string>{"", ""}));
}

// Ranges need an offer of "bytes", more than one worker and a known length. Each case takes away
// one of these and must end in a plain stream, without even a probe. A worker count of 0 is not an
// error and behaves like 1.
TEST_F(DownloadTest, NoRangesAreTriedWhereTheyCannotHelp) {
    const std::string source = source_bytes(5000);
    struct Case {
        std::string name;
        std::string accept_ranges;
        int max_workers;
        bool chunked;
    };
    const std::vector<Case> cases = {
        {"no Accept-Ranges", "", 4, false},
        {"Accept-Ranges none", "none", 4, false},
        {"one worker", "bytes", 1, false},
        {"no workers", "bytes", 0, false},
        {"an unknown length", "bytes", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        Reply reply = file_reply(source, c.accept_ranges);
        // A chunked answer has no Content-Length, so the download cannot know the total and has
        // nothing to cut into parts.
        reply.chunked = c.chunked;
        reply.piece_size = 1000;
        fresh.on(kFilePath, reply);
        auto fresh_client = client_for(fresh.base_url());
        DownloadOptions options;
        options.maxWorkers = c.max_workers;
        std::vector<std::int64_t> totals;
        options.totalSizeCallback = [&](std::int64_t total) { totals.push_back(total); };
        std::vector<double> percentages;
        options.progressCallback = [&](std::int64_t, std::int64_t, double, double p) { percentages.push_back(p); };

        const DownloadState state = downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options);
        EXPECT_EQ(ranges_received(fresh), (std::vector<std::string>{"", ""})) << "no probe, one stream";
        EXPECT_EQ(read_file(destination), source);
        EXPECT_EQ(state.downloadedSize, 5000);
        // An unknown length is given as 0, both in the state and to the callback, which is still
        // called once.
        const std::int64_t total = c.chunked ? 0 : 5000;
        EXPECT_EQ(state.totalDownloadSize, total);
        EXPECT_EQ(totals, std::vector<std::int64_t>{total});
        if (c.chunked) {
            // Unknown length: no size check, and no percentage.
            EXPECT_EQ(state.downloadPercentage, 0.0);
            for (double p : percentages)
                EXPECT_EQ(p, 0.0);
        }
    }
}

// The token is refreshed at most once, and only if the client holds a refresh token and the caller
// has not set an Authorization header. With the caller's own header a new token would change
// nothing in the request, so the refusal is passed on at once.
TEST_F(DownloadTest, AnExpiredTokenIsRefreshedOnceForTheFirstRequest) {
    const std::string source = source_bytes(700);
    const Reply expired = Reply::json({{"status", "token_expired"}, {"description", "Token expired"}}, 401);
    service.on("/api/refresh/", Reply::json({{"status", "OK"}, {"access_token", "new-token"},
                                             {"access_token_expires_at", 4102444800}}));
    struct Case {
        std::string name;
        std::string refresh_token;
        http::Headers headers;
        bool refused_after_refresh;
        int refreshes;
        std::string outcome;  // "none" or the HTTP error's status
    };
    const std::vector<Case> cases = {
        {"refresh and repeat", "refresh-1", {}, false, 1, "none"},
        {"a second refusal is the error", "refresh-1", {}, true, 1, "401"},
        {"no refresh token", "", {}, false, 0, "401"},
        {"the caller's Authorization", "refresh-1", {{"Authorization", "Bearer callers-token"}}, false, 0, "401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        fresh.on("/api/refresh/", Reply::json({{"status", "OK"}, {"access_token", "new-token"},
                                               {"access_token_expires_at", 4102444800}}));
        const bool refused_after_refresh = c.refused_after_refresh;
        // The answer depends on the token received and not on the number of requests, so the
        // download succeeds only if the new token is really sent.
        fresh.on(kFilePath, Script([&, refused_after_refresh](const RecordedRequest& r) {
                     if (r.header("Authorization") == "Bearer new-token" && !refused_after_refresh)
                         return file_reply(source, "");
                     return expired;
                 }));
        auto fresh_client = client_for(fresh.base_url());
        fresh_client->set_access_token("old-token");
        fresh_client->set_refresh_token(c.refresh_token);
        DownloadOptions options;
        options.headers = c.headers;

        const DownloadOutcome outcome = outcome_of_download(
            [&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options); });
        const auto refreshes = fresh.requests_to("/api/refresh/");
        EXPECT_EQ(refreshes.size(), static_cast<std::size_t>(c.refreshes));
        std::vector<std::string> authorizations;
        for (const RecordedRequest& r : fresh.requests_to(kFilePath))
            authorizations.push_back(r.header("Authorization").value_or(""));
        if (c.outcome == "none") {
            EXPECT_EQ(outcome.kind, "none") << outcome.message;
            EXPECT_EQ(read_file(destination), source);
            EXPECT_EQ(refreshes[0].form_value("refresh_token"), "refresh-1");
            // The refused first request, its repetition and the streamed transfer. The last entry
            // shows that the new token is kept for the requests that follow.
            EXPECT_EQ(authorizations,
                      (std::vector<std::string>{"Bearer old-token", "Bearer new-token", "Bearer new-token"}));
        } else {
            EXPECT_EQ(outcome.kind, "http") << outcome.message;
            ASSERT_TRUE(outcome.answer);
            EXPECT_EQ(std::to_string(outcome.answer->status), c.outcome);
            // One refused request, plus its repetition where a refresh took place: 2 for the
            // second refusal, 1 for the two cases without a refresh.
            EXPECT_EQ(authorizations.size(), static_cast<std::size_t>(1 + c.refreshes));
        }
    }
}

// The status, the headers and the body are read from the outcome once the call has returned, so
// the error must hold them itself and not refer to a finished transfer.
TEST_F(DownloadTest, ARefusalKeepsItsStatusHeadersAndBodyAfterTheCall) {
    for (int status : {403, 404}) {
        SCOPED_TRACE(status);
        FakeService fresh;
        Reply refusal = Reply::json({{"status", "ERR_NOT_AUTHORIZED"}, {"errors", {"No licence for this update", "second"}}},
                                    status);
        // A header outside the service's usual answers, to show that the headers are kept as they
        // came.
        refusal.headers.emplace_back("X-Reason", "licence");
        fresh.on(kFilePath, refusal);
        auto fresh_client = client_for(fresh.base_url());
        const DownloadOutcome outcome = outcome_of_download(
            [&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination); });
        ASSERT_EQ(outcome.kind, "http") << outcome.message;
        EXPECT_NE(outcome.message.find(std::to_string(status)), std::string::npos) << outcome.message;
        EXPECT_NE(outcome.message.find("/files/archive.zip"), std::string::npos) << outcome.message;
        ASSERT_TRUE(outcome.answer);
        EXPECT_EQ(outcome.answer->status, status);
        EXPECT_EQ(outcome.answer->header("X-Reason"), "licence");
        const auto body = nlohmann::json::parse(outcome.answer->body);
        EXPECT_EQ(body["errors"][0], "No licence for this update");
        EXPECT_EQ(fresh.requests_to(kFilePath).size(), 1u) << "nothing follows a refused first request";
        // The destination is created only after the first request has been accepted, so a refusal
        // leaves no empty file behind.
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
}

// The size expected comes from the first answer, 100 bytes here, and the transfer is measured
// against it. The shorter and longer answers are complete in themselves, with 80 and 120 bytes, so
// only this comparison finds them wrong.
TEST_F(DownloadTest, ABodyOfAnotherLengthFailsAsIncomplete) {
    const std::string source = source_bytes(100);
    Reply shorter = file_reply(source.substr(0, 80), "");
    Reply longer = file_reply(source + source.substr(0, 20), "");
    Reply cut = file_reply(source, "");
    // Breaks off after 40 bytes, so here the transport itself reports the failure before any sizes
    // are compared. Its text is not ours to fix, which is why the case gives no message.
    cut.cut_after = 40;
    struct Case {
        std::string name;
        Reply transfer;
        std::string message;  // empty: the transport's own text
    };
    const std::vector<Case> cases = {
        {"the body breaks off", cut, ""},
        {"a shorter answer", shorter, "Downloaded file size mismatch. Expected 100, received 80, wrote 80"},
        {"a longer answer", longer, "Downloaded file size mismatch. Expected 100, received 120, wrote 120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        // The replies are used in order: the first one sets the expected size, the second one is
        // the transfer under test.
        fresh.on(kFilePath, std::vector<Reply>{file_reply(source, ""), c.transfer});
        auto fresh_client = client_for(fresh.base_url());
        const DownloadOutcome outcome = outcome_of_download(
            [&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination); });
        EXPECT_EQ(outcome.kind, "incomplete") << outcome.message;
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.message, c.message);
        }
        EXPECT_TRUE(std::filesystem::exists(destination)) << "the partial file is the caller's to remove";
    }
}

TEST_F(DownloadTest, AFileThatCannotBeWrittenIsAFileError) {
    service.on(kFilePath, file_reply(source_bytes(3000)));
    struct Case {
        std::string name;
        std::filesystem::path destination;
        int workers;
        std::string action;
    };
    // A folder in the place of the file makes opening it fail, whatever rights the test runs with.
    // It is tried with one and with four workers because the streamed and the ranged transfer both
    // have to report it alike.
    std::filesystem::create_directories(dir / "a folder");
    std::vector<Case> cases = {
        {"a folder, streamed", dir / "a folder", 1, "Could not create the downloaded file"},
        {"a folder, ranged", dir / "a folder", 4, "Could not create the downloaded file"},
    };
#ifndef _WIN32
    // This device opens normally and refuses each write for lack of space, which reaches the error
    // of writing and not that of creating. It does not exist on Windows.
    cases.push_back({"a full disk", "/dev/full", 1, "Could not write the downloaded file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadOptions options;
        options.maxWorkers = c.workers;
        const DownloadOutcome outcome = outcome_of_download([&] { downloadFile(*client, url(), c.destination, options); });
        EXPECT_EQ(outcome.kind, "file");
        EXPECT_EQ(outcome.message, c.action);
    }
}

// The target is on a port where nothing listens, so a request that went round the proxy would fail
// to connect. Success means that the first request, the probe and the parts all used the proxy.
TEST_F(DownloadTest, EveryRequestGoesThroughTheClientsProxy) {
    FakeService proxy;  // answers as the proxy itself
    const std::string source = source_bytes(2000);
    // Answers whatever target it is asked for: a proxy is sent the full address in the request
    // line, not just the path, as the check of each target below confirms.
    proxy.otherwise([&](const RecordedRequest&) { return file_reply(source); });
    const std::string target = "http://127.0.0.1:" + std::to_string(dead_port()) + "/files/archive.zip";
    client->set_proxy("http://127.0.0.1:" + std::to_string(proxy.port()));

    downloadFile(*client, target, destination);
    EXPECT_EQ(read_file(destination), source);
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 6u) << "the first request, the probe and four parts";
    for (const RecordedRequest& r : requests)
        EXPECT_EQ(r.target, target);

    client->unset_proxy();
    // The counterpart: without the proxy the same address cannot be reached, and the proxy's count
    // stays at 6.
    EXPECT_EQ(outcome_of_download([&] { downloadFile(*client, target, destination); }).kind, "connection");
    EXPECT_EQ(proxy.requests().size(), 6u);
}

// Whatever a proxy's credentials hold, they reach neither the download's error, nor the client's
// error or last error, nor the log: curl's parser finds them where it can read the address, and
// all between "://" and the last "@" is taken where it cannot.
TEST_F(DownloadTest, AProxysCredentialsAreMaskedWhateverTheyHold) {
    struct Case {
        std::string userinfo;
        std::vector<std::string> secrets;
    };
    // The characters "/", "?", "@", a space and a backslash each upset the reading of an address
    // in their own way. The secrets list pieces and decoded forms too: "%2F" must not turn up as
    // "/" either, and "cret@more" catches a mask that stops at the "?".
    const Case cases[] = {
        {"proxyuser:PROXY/PASS", {"proxyuser", "PROXY/PASS"}},
        {"proxy/user:Secret-7", {"proxy/user", "Secret-7"}},
        {"proxyuser:Pr0xy Secret", {"proxyuser", "Pr0xy Secret"}},
        {"proxyuser:Se?cret@more", {"proxyuser", "Se?cret", "cret@more"}},
        {"proxyuser:Pr0xy%2FSecret", {"proxyuser", "Pr0xy%2FSecret", "Pr0xy/Secret"}},
        {"proxyuser:Sec\\ret", {"proxyuser", "Sec\\ret"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userinfo);
        LogCapture log;
        // Nothing listens on this port, so both the download and the service call fail and each
        // has an error text to look through.
        client->set_proxy("http://" + c.userinfo + "@127.0.0.1:" + std::to_string(dead_port()));
        const DownloadOutcome download_outcome = outcome_of_download([&] { download(); });
        const Outcome call_outcome = outcome_of([&] { client->call_api("update"); });
        // All the places where the address could show are joined into one text, so that each
        // secret is searched for in all of them.
        const std::string shown = download_outcome.message + "\n" + call_outcome.message + "\n" +
                                  client->last_api_error().value_or("") + "\n" + log.all_text();
        // An empty message would hold no secret and pass the search for nothing, so both calls
        // must have produced one.
        EXPECT_NE(download_outcome.message, "");
        EXPECT_NE(call_outcome.message, "");
        for (const std::string& secret : c.secrets)
            EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in:\n" << shown;
        client->unset_proxy();
    }
}

// The stop is looked at after the first request: that one is sent and answered, but no probe and
// no transfer follow. The caller still gets a final report, with 0 bytes done, and a state marked
// as cancelled instead of an error.
TEST_F(DownloadTest, AStopBeforeTheCallSendsOnlyTheFirstRequest) {
    service.on(kFilePath, file_reply(source_bytes(4000)));
    ReadyEvent stop;
    stop.set();
    int reports = 0;
    DownloadOptions options;
    options.stopEvent = &stop;
    options.progressCallback = [&](std::int64_t done, std::int64_t, double, double) {
        ++reports;
        EXPECT_EQ(done, 0);
    };
    const DownloadState state = download(options);
    EXPECT_EQ(state.cancelled, true);
    EXPECT_EQ(state.downloadedSize, 0);
    EXPECT_EQ(reports, 1) << "the final report";
    EXPECT_EQ(service.requests_to(kFilePath).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(DownloadTest, AStopDuringTheTransferKeepsThePartialFile) {
    const std::string source = source_bytes(40 * 1000);
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        FakeService fresh;
        Reply slow = file_reply(source);
        // One stream sends 40 pieces 30 ms apart, about 1.2 s. Four parts have 10 pieces each and
        // take only about 0.3 s, so the first report at 0.2 s leaves little room there: a shorter
        // pause or a smaller file could let the parts finish before the stop.
        slow.piece_size = 1000;
        slow.piece_pause = 30ms;
        fresh.on(kFilePath, slow);
        auto fresh_client = client_for(fresh.base_url());
        ReadyEvent stop;
        DownloadOptions options;
        options.maxWorkers = workers;
        options.chunkSize = 1000;  // a piece written as each arrives
        options.stopEvent = &stop;
        // The first regular report comes after 0.2 s, well inside the transfer of about 1.2 s.
        options.progressCallback = [&](std::int64_t, std::int64_t, double, double) { stop.set(); };
        const DownloadOutcome outcome = outcome_of_download([&] {
            const DownloadState state =
                downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options);
            // A stop is a normal return with the cancelled mark, so these checks sit inside the
            // call and the outcome must be "none". An exception would skip them, and the check of
            // the outcome below would show it.
            EXPECT_EQ(state.cancelled, true);
            EXPECT_GT(state.downloadedSize, 0);
            EXPECT_LT(state.downloadedSize, 40 * 1000);
        });
        EXPECT_EQ(outcome.kind, "none") << outcome.message;
        const auto size = std::filesystem::file_size(destination);
        // A single stream appends, so its file is as long as what was written. Parts write into a
        // file that already has its full length, so there the size says nothing about how much has
        // arrived; downloadedSize does.
        if (workers == 1) {
            EXPECT_LT(size, source.size());
        } else {
            EXPECT_EQ(size, source.size()) << "the pre-sized file keeps its length";
        }
    }
}

TEST_F(DownloadTest, OnACrawlingLineReportsAndTheStopComeEveryQuarterSecond) {
    // A byte a second with the default chunk size: nothing waits for a whole piece.
    Reply crawl = file_reply(source_bytes(3), "");
    // Three bytes a second apart: most reports fall into a silence, so they cannot depend on data
    // coming in.
    crawl.piece_size = 1;
    crawl.piece_pause = 1s;
    service.on(kFilePath, crawl);
    ReadyEvent stop;
    std::vector<std::chrono::steady_clock::time_point> reports;
    std::int64_t received = 0;
    DownloadOptions options;
    options.stopEvent = &stop;
    options.progressCallback = [&](std::int64_t done, std::int64_t, double, double) {
        reports.push_back(std::chrono::steady_clock::now());
        received = done;
        // Set from within the sixth report, about 1.5 s after the start, while the body is still
        // incomplete.
        if (reports.size() == 6)
            stop.set();
    };
    const DownloadState state = download(options);
    const auto returned = std::chrono::steady_clock::now();

    EXPECT_EQ(state.cancelled, true);
    ASSERT_EQ(reports.size(), 7u) << "six on the way and the final one";
    EXPECT_GE(received, 1) << "the first byte went on without a whole piece";
    // The first report has no predecessor, and the last one is left out because the stop brings it
    // and not the interval. The indexes checked are 1 to 5.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i)
        EXPECT_LE(reports[i] - reports[i - 1], 250ms + 100ms) << "report " << i;  // the interval, a tick, slack
    // Index 5 is the sixth report, the one that set the stop, so this is the time from the stop to
    // the return.
    EXPECT_LT(returned - reports[5], 1s) << "the stop ended the transfer";
}

TEST_F(DownloadTest, ASlowButSteadyBodyIsNotCutLikeAnApiCall) {
    // 2,000 bytes over 2 s: a service call of the same read time-out would end after about 0.6 s
    // (its read time-out plus 60 s per MiB received); a download ends only on a silence.
    const std::string source = source_bytes(2000);
    Reply slow = file_reply(source, "");
    // 20 pieces 100 ms apart take about 2 s in all, while each silence stays well under the read
    // time-out of 0.5 s.
    slow.piece_size = 100;
    slow.piece_pause = 100ms;
    service.on(kFilePath, slow);
    DownloadOptions options;
    options.readTimeout = 0.5;
    // Keeps the test meaningful: for 2500 bytes a service call is allowed 0.5 s plus about 0.14 s.
    // If that limit grew beyond the length of this transfer, the download would pass even with the
    // limit applied to it.
    ASSERT_LT(http::whole_time_allowed(500ms, 2500), 1000ms);
    const DownloadOutcome outcome = outcome_of_download([&] { download(options); });
    EXPECT_EQ(outcome.kind, "none") << outcome.message;
    EXPECT_EQ(read_file(destination), source);
}

// The body of a refusal is read under the limit for the whole time, unlike the file itself. The
// gaps of 100 ms are too short for the read time-out of 0.5 s, so only that limit can end it. The
// error stays the HTTP error with its status, and keeps the part of the body that had come.
TEST_F(DownloadTest, AnErrorBodyThatTricklesInIsCutLikeAnApiCallsAnswer) {
    const std::string reason = R"({"errors": ["gone"]})" + std::string(200, ' ');
    Reply trickle = Reply::text(500, reason, "application/json");  // 22 s at one byte every 100 ms
    trickle.piece_size = 1;
    trickle.piece_pause = 100ms;
    service.on(kFilePath, trickle);
    DownloadOptions options;
    options.readTimeout = 0.5;
    const DownloadOutcome outcome = outcome_of_download([&] { download(options); });
    ASSERT_EQ(outcome.kind, "http") << outcome.message;
    EXPECT_EQ(outcome.answer->status, 500);
    EXPECT_FALSE(outcome.answer->body.empty());
    // Uncut, the body would be 220 bytes: 20 of JSON and 200 spaces. The padding only makes it
    // long enough to be cut.
    EXPECT_LT(outcome.answer->body.size(), reason.size());
}

// The same silence is reported in two ways. Before the headers there is no answer yet, which is a
// time-out; once part of the body has come, it counts as a lost connection.
TEST_F(DownloadTest, AStallBeforeTheHeadersIsATimeOutAndInsideTheBodyALostConnection) {
    const std::string source = source_bytes(3000);
    Reply stall_headers = file_reply(source, "");
    stall_headers.delay_before_headers = 3s;
    Reply stall_body = file_reply(source, "");
    stall_body.piece_size = 1000;
    // The first 1000 bytes arrive at once and then nothing for 3 s, far beyond the read time-out
    // of 0.4 s, so the silence falls inside the body.
    stall_body.piece_pause = 3s;
    struct Case {
        std::string name;
        std::vector<Reply> replies;  // the first request's answer, then the transfer's
        std::string kind;
    };
    // The transfer is the second request, so the last two cases need a good first answer to get
    // that far.
    const std::vector<Case> cases = {
        {"the first answer's headers", {stall_headers}, "time-out"},
        {"the transfer's headers", {file_reply(source, ""), stall_headers}, "time-out"},
        {"inside the transfer's body", {file_reply(source, ""), stall_body}, "connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fresh;
        fresh.on(kFilePath, c.replies);
        auto fresh_client = client_for(fresh.base_url());
        DownloadOptions options;
        options.readTimeout = 0.4;
        const DownloadOutcome outcome = outcome_of_download(
            [&] { downloadFile(*fresh_client, fresh.base_url() + "files/archive.zip", destination, options); });
        EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
    }
    EXPECT_EQ(outcome_of_download([&] {
                  downloadFile(*client, "http://127.0.0.1:" + std::to_string(dead_port()) + "/file", destination);
              }).kind,
              "connection");
    // The scheme is not one the client takes, so the fault lies in the request itself and is kept
    // apart from a failed connection.
    EXPECT_EQ(outcome_of_download([&] { downloadFile(*client, "ftp://127.0.0.1/file", destination); }).kind,
              "request");
}

}  // namespace

// The download tests compare files by this hash: it must be the real one, or equal hashes prove
// nothing.
TEST(Sha256Test, GivesTheStandardDigests) {
    // The empty input hashes nothing but padding, and "abc" fits into one block.
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in the 64-byte block for the padding bit and the 8-byte length,
    // so the padding runs into a second block. An implementation that handles only one block would
    // pass the two checks above and fail here.
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
