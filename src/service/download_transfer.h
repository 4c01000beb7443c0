#pragma once

// What the transfers of one download share: the request every transfer sends, the answers they
// read, the file they write, and the routines of the streamed and the ranged transfer.

#include "service/download.h"
#include "service/download_progress.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace pagewell::service::download_detail {

// How often a transfer looks at the stop signal and hands on what it holds, whatever the rate: a
// report is then never more than a report interval and a tick late.
inline constexpr std::chrono::milliseconds TICK_INTERVAL{50};

// Every request of one call carries these: the first request, its repeat, the probe, the parts and
// the streamed transfer. Only the headers change, once, when a refresh renews the token.
struct DownloadCall {
    OrrinvaleApiClient& client;
    std::string url;
    std::string body;  // the form fields, encoded
    http::Headers headers;
    http::Timeouts timeouts;
    std::size_t chunk_size = 65536;
    const ReadyEvent* stop = nullptr;
    const DownloadProgressCallback& progress_callback;
    DownloadProgress& progress;
};

bool isStopped(const ReadyEvent* stopEvent);

// A copy of the client's proxies, taken under its proxy lock; empty when it has none.
StringMap getClientProxies(const OrrinvaleApiClient& apiClient);

// The headers with one header set, replacing any of that name (names compare without case).
http::Headers with_header(http::Headers headers, const std::string& name, const std::string& value);

// Receives an answer's status and headers; the body of a status of 400 or more is kept, since the
// caller reads the service's reason from it, within the bounds of an answer held in memory (its
// size, and the time a service call may take for it). Below 400 the answer is closed at the headers
// unless a subclass goes on with it.
class AnswerSink : public http::ResponseSink {
public:
    // A stop ends the request at the next tick once `stop_grace` has passed since its start.
    explicit AnswerSink(const DownloadCall& call, std::chrono::milliseconds stop_grace = {});
    bool on_headers(int status, const http::Headers& headers) override;
    bool on_body(std::string_view piece) override;
    // A stop ends every request of the download within a tick, whether data comes or not.
    std::chrono::milliseconds tick_interval() const override { return TICK_INTERVAL; }
    bool on_tick() override;

    const std::shared_ptr<http::Response>& answer() const { return answer_; }
    bool headers_seen() const { return headers_seen_; }
    // Whether a usable body goes to the file: its time is then bounded by silences only.
    virtual bool writes_file() const { return false; }

protected:
    // The answer is below 400: whether to read its body (into on_usable_body).
    virtual bool on_usable_answer() { return false; }
    virtual bool on_usable_body(std::string_view) { return false; }

    const DownloadCall& call_;

private:
    std::shared_ptr<http::Response> answer_;
    bool headers_seen_ = false;
    std::chrono::milliseconds read_timeout_;
    std::chrono::milliseconds stop_grace_;
    std::chrono::steady_clock::time_point started_;
};

// The POST of `call` with these headers, through the client's session, its proxies and its TLS
// switch; the answer goes to `sink`. Transport failures become the download's kinds; a failure while
// the body of an error answer is read is ignored (the HTTP error follows from the answer). The
// answer's cookies go into the session's jar.
void postWithClient(const DownloadCall& call, const http::Headers& headers, AnswerSink& sink);

// A status of 400 or more raises the HTTP error that carries the answer.
void raiseForStatus(const std::shared_ptr<http::Response>& answer);

// The byte range a part asks for, and the file's total length that the answer must name.
struct ByteRange {
    std::int64_t start = 0;
    std::int64_t end = 0;  // included
    std::int64_t total = 0;
};

// Writes a usable answer's body into the destination file in pieces of at most the chunk size,
// testing the stop signal before each and recording each; what a slow line brought goes on at the
// next tick rather than waiting for a whole piece. Streamed, the file is made (or emptied) when the
// answer turns out usable; for a range it is opened without emptying at the range's start, and only
// a 206 that names exactly that range (and the same total, if it gives one) is usable. A body
// longer or shorter than asked (the range, or the stream's own Content-Length) fails the transfer
// as incomplete: a part that ran over would write into its neighbour's bytes, and the sizes of two
// such parts could still add up to the total.
class FileSink : public AnswerSink {
public:
    FileSink(const DownloadCall& call, std::filesystem::path path, std::optional<ByteRange> range);

    // After the transfer: raises the HTTP error of an unusable answer, or the incomplete transfer
    // of a body of the wrong length, else closes the file, checked.
    void finish();
    bool writes_file() const override { return true; }
    bool on_tick() override;

protected:
    bool on_usable_answer() override;
    bool on_usable_body(std::string_view piece) override;

private:
    std::filesystem::path path_;
    std::optional<ByteRange> range_;
    bool write_piece(std::string_view piece);
    bool write_pending();

    std::fstream file_;
    std::string pending_;  // less than a piece, not yet written
    std::optional<std::string> refusal_;
    std::optional<std::int64_t> expected_;  // the body's length as asked, when known
    std::int64_t received_ = 0;             // body bytes taken, written or pending
    bool overlong_ = false;
};

// The reason of the last failed file operation (errno, cleared before it), for DownloadFileError.
std::error_code last_file_error();

// A whole decimal number of at least 0, blanks around it allowed; nothing for any other text.
std::optional<std::int64_t> whole_number(std::string_view text);

// Whether a Content-Range value names exactly these bytes, with the same total when it gives one.
bool content_range_names(std::string_view value, const ByteRange& range);

// Whether the answer is a 401 whose JSON body has the status "token_expired".
bool isTokenExpiredResponse(const http::Response& response);
// The answer's Content-Length; 0 when it is missing or not a whole number.
std::int64_t readTotalDownloadSize(const http::Response& response);
// The final size check of a download whose total is known.
void verifyDownloadedSize(const std::filesystem::path& destinationPath, const DownloadState& downloadState);

// The streamed transfer into the file.
void downloadSequential(const DownloadCall& call, const std::filesystem::path& destinationPath);

// The ranged transfer: the probe, the pre-sizing and the parts (download_ranges.cpp).
bool supportsRangeDownloads(const DownloadCall& call);
void presizeFile(const std::filesystem::path& destinationPath, std::int64_t total);
void downloadParallel(const DownloadCall& call, const std::filesystem::path& destinationPath, int maxWorkers);
void downloadChunkRange(const DownloadCall& call, const std::filesystem::path& destinationPath,
                        const ByteRange& range);

// The parts of a file of `total` bytes for `maxWorkers` workers: never more parts than bytes, every
// part floor(total / parts) long but the last, which takes the remainder.
std::vector<ByteRange> cut_into_parts(std::int64_t total, int maxWorkers);

}  // namespace pagewell::service::download_detail
