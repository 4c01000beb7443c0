/*
 * Sends one request of a download and takes in its answer piece by piece. postWithClient drives a
 * sink through headers, body pieces and ticks: AnswerSink gathers an error body in memory, while
 * FileSink gathers a usable body into chunks, writes them and counts them in the shared progress.
 * File errors are thrown where they occur, but a bad status, a refused range or a wrong length is
 * only noted and raised by finish(), which must therefore follow the request. A set stop signal
 * ends a transfer quietly, so a normal return does not mean a complete file.
 */
#include "service/download_transfer.h"

#include "logging/secret_masking.h"
#include "text/case.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace pagewell::service::download_detail {

namespace {

// The bound on an error answer's body: the same as on any answer the client keeps in memory.
const std::size_t kMaxErrorBodyBytes = http::Request().max_body_bytes;

[[noreturn]] void raise_download_error(const http::TransportError& e) {
    // Shown and logged by the caller: masked as the log masks, whatever the library wrote into it.
    const std::string message = logging::mask_secrets(e.what());
    switch (e.kind()) {
    case http::FailureKind::ConnectTimeout:
        throw DownloadConnectTimeoutError(message);
    case http::FailureKind::ReadTimeout:
        // Waiting for the status and headers is a time-out; a body that stops coming has lost
        // its connection.
        if (e.headers_received())
            throw DownloadConnectionError(message);
        throw DownloadTimeoutError(message);
    case http::FailureKind::ConnectFailed:
    case http::FailureKind::ConnectionBroken:
    case http::FailureKind::Tls:
    case http::FailureKind::Proxy:
        throw DownloadConnectionError(message);
    case http::FailureKind::IncompleteBody:
        throw IncompleteDownloadError(message);
    // These leave the switch for the plain base kind, which is none of the transient kinds worth a
    // retry.
    case http::FailureKind::MalformedAddress:
    case http::FailureKind::Other:
        break;
    }
    throw DownloadRequestError(message);
}

// Strips spaces and tabs only, and returns a view into the caller's text, which must outlive it.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::error_code last_file_error() {
    // Copied at once, before another call can change it. A stream can fail without setting errno,
    // and a code of 0 would read as success, so EIO stands in.
    const int code = errno;
    return std::error_code(code != 0 ? code : EIO, std::generic_category());
}

std::optional<std::int64_t> whole_number(std::string_view text) {
    text = trim_blanks(text);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end test refuses "12a" and
    // "12 34". A number too large for 64 bits is reported through ec. The test for '-' also
    // refuses "-0", which would parse as 0.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '-')
        return std::nullopt;
    return value;
}

// Without a signal the download counts as never stopped.
bool isStopped(const ReadyEvent* stopEvent) {
    return stopEvent && stopEvent->is_set();
}

StringMap getClientProxies(const OrrinvaleApiClient& apiClient) {
    return apiClient.proxies().value_or(StringMap{});
}

// The headers come by value, so the caller's list stays as it was and each part can add its own
// Range.
http::Headers with_header(http::Headers headers, const std::string& name, const std::string& value) {
    const std::string wanted = text::ascii_lower(name);
    auto same_name = [&](const http::Header& h) { return text::ascii_lower(h.first) == wanted; };
    auto first = std::find_if(headers.begin(), headers.end(), same_name);
    if (first == headers.end()) {
        headers.emplace_back(name, value);
        return headers;
    }
    first->second = value;
    // The first match keeps its place and spelling and gets the new value; further ones of the
    // same name go, so the header is sent once.
    headers.erase(std::remove_if(std::next(first), headers.end(), same_name), headers.end());
    return headers;
}

// ---------------------------------------------------------------------------------------------

AnswerSink::AnswerSink(const DownloadCall& call, std::chrono::milliseconds stop_grace)
    : call_(call),
      answer_(std::make_shared<http::Response>()),
      read_timeout_(call.timeouts.read),
      stop_grace_(stop_grace),
      started_(std::chrono::steady_clock::now()) {
    // Set before anything arrives, because raiseForStatus() names the address from the answer.
    answer_->url = call.url;
}

// The answer is filled in before on_usable_answer() is asked, since FileSink reads the status and
// headers from it. An error status skips that question and has its body read.
bool AnswerSink::on_headers(int status, const http::Headers& headers) {
    headers_seen_ = true;
    answer_->status = status;
    answer_->headers = headers;
    return status >= 400 || on_usable_answer();
}

bool AnswerSink::on_body(std::string_view piece) {
    if (answer_->status < 400)
        return on_usable_body(piece);
    // An error body that trickles in is cut like a service call's answer; what came is kept.
    if (std::chrono::steady_clock::now() - started_ > http::whole_time_allowed(read_timeout_, answer_->body.size()))
        return false;
    // Keeps just what still fits: with room for 10 bytes, a piece of 16 gives its first 10 and
    // ends the reading. The stored body never exceeds the limit, so the subtraction cannot wrap.
    if (answer_->body.size() + piece.size() > kMaxErrorBodyBytes) {
        answer_->body.append(piece.substr(0, kMaxErrorBodyBytes - answer_->body.size()));
        return false;
    }
    answer_->body.append(piece);
    return true;
}

// The grace counts from the making of the sink, not from the stop: with 2 s of grace, a stop at
// 0.5 s ends the request at about 2 s and one at 3 s at the next tick. The default of zero gives
// no delay.
bool AnswerSink::on_tick() {
    return !isStopped(call_.stop) || std::chrono::steady_clock::now() - started_ < stop_grace_;
}

void postWithClient(const DownloadCall& call, const http::Headers& headers, AnswerSink& sink) {
    http::Request request;
    request.url = call.url;
    request.body = call.body;
    request.headers = headers;
    request.timeouts = call.timeouts;
    request.proxies = getClientProxies(call.client);
    request.verify_tls = call.client.verify_ssl();
    request.bound_whole_body = !sink.writes_file();
    request.receive_buffer_bytes = call.chunk_size;

    // Holding the pointer keeps this session alive until its cookies are merged below.
    const std::shared_ptr<http::Session> session = call.client.session();
    http::CookieChanges cookies;
    try {
        cookies = session->post_streamed(request, sink);
    } catch (const http::TransportError& e) {
        // With an error status already known, the broken body is dropped and the status is left
        // for raiseForStatus(). The cookies are still empty then, because the assignment did not
        // happen, and the merge is skipped.
        if (!(sink.headers_seen() && sink.answer()->status >= 400))
            raise_download_error(e);
    }
    if (!cookies.empty()) {
        try {
            session->cookie_jar()->merge(cookies);
        } catch (...) {
            // A cookie that cannot be kept is no reason to fail the download.
        }
    }
}

void raiseForStatus(const std::shared_ptr<http::Response>& answer) {
    if (answer->status < 400)
        return;
    // Only the message is masked; the answer carried along keeps the address as it was sent.
    throw DownloadHttpError("HTTP error " + std::to_string(answer->status) +
                                " for url: " + logging::mask_secrets(answer->url),
                            answer);
}

// ---------------------------------------------------------------------------------------------

bool content_range_names(std::string_view value, const ByteRange& range) {
    value = trim_blanks(value);
    if (value.size() < 6 || text::ascii_lower(value.substr(0, 6)) != "bytes ")
        return false;
    value = trim_blanks(value.substr(6));
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return false;
    const auto first = whole_number(value.substr(0, dash));
    const auto last = whole_number(value.substr(dash + 1, slash - dash - 1));
    const std::string_view total = trim_blanks(value.substr(slash + 1));
    if (!first || !last || *first != range.start || *last != range.end)
        return false;
    // A total that is not a number gives an empty optional, which equals no number and so does not
    // match.
    return total == "*" || whole_number(total) == range.total;
}

FileSink::FileSink(const DownloadCall& call, std::filesystem::path path, std::optional<ByteRange> range)
    : AnswerSink(call), path_(std::move(path)), range_(range) {}

bool FileSink::on_usable_answer() {
    if (range_) {
        // The end is included, so 100 to 199 makes 100 bytes.
        expected_ = range_->end - range_->start + 1;
        // A whole-file answer written at this part's start would overwrite its neighbours. The
        // reason is kept for finish() and the file is not opened.
        if (answer()->status != 206) {
            refusal_ = "Range request did not return partial content.";
            return false;
        }
        if (!content_range_names(answer()->header("Content-Range").value_or(""), *range_)) {
            refusal_ = "Range request did not return the requested range.";
            return false;
        }
        errno = 0;
        // Opening for reading as well is what keeps the contents: output alone would empty the
        // file under the other parts.
        file_.open(path_, std::ios::in | std::ios::out | std::ios::binary);
        if (!file_)
            throw DownloadFileError("Could not open the downloaded file", path_, last_file_error());
        file_.seekp(static_cast<std::streamoff>(range_->start));
        if (!file_)
            throw DownloadFileError("Could not position in the downloaded file", path_, last_file_error());
        return true;
    }
    // Without a usable length expected_ stays empty, and neither the overrun test nor the final
    // length test applies.
    if (const std::optional<std::string> length = answer()->header("Content-Length"))
        expected_ = whole_number(*length);
    errno = 0;
    file_.open(path_, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file_)
        throw DownloadFileError("Could not create the downloaded file", path_, last_file_error());
    return true;
}

bool FileSink::on_usable_body(std::string_view data) {
    // With 100 expected and 90 received, a piece of 16 is cut to 10. The kept bytes still go
    // through the loop, and only then does the return value end the transfer.
    if (expected_ && static_cast<std::int64_t>(data.size()) > *expected_ - received_) {
        // Nothing beyond what was asked reaches the file.
        overlong_ = true;
        data = data.substr(0, static_cast<std::size_t>(*expected_ - received_));
    }
    received_ += static_cast<std::int64_t>(data.size());
    // The library hands over at most 16 KiB at a time: pieces of the chunk size are gathered first.
    while (!data.empty()) {
        // Full chunks go straight to the file without a copy, but only when nothing is pending, or
        // they would overtake earlier bytes. The chunk size must be at least 1 for the loop to
        // advance.
        if (pending_.empty() && data.size() >= call_.chunk_size) {
            if (!write_piece(data.substr(0, call_.chunk_size)))
                return false;
            data.remove_prefix(call_.chunk_size);
            continue;
        }
        // Takes only what completes the chunk: with 60000 of 65536 bytes pending, a piece of 16384
        // gives 5536 and the other 10848 start the next one.
        const std::size_t take = std::min(data.size(), call_.chunk_size - pending_.size());
        pending_.append(data.substr(0, take));
        data.remove_prefix(take);
        if (pending_.size() == call_.chunk_size) {
            const bool going_on = write_piece(pending_);
            // Cleared even when a stop refused the piece, so that finish() does not offer it
            // again.
            pending_.clear();
            if (!going_on)
                return false;
        }
    }
    return !overlong_;
}

bool FileSink::write_pending() {
    if (pending_.empty())
        return true;
    const bool going_on = write_piece(pending_);
    pending_.clear();
    return going_on;
}

bool FileSink::on_tick() {
    if (isStopped(call_.stop))
        return false;
    // Until a usable answer has opened the file, and throughout an error body, there is nothing to
    // write or report.
    if (!file_.is_open())
        return true;
    if (!pending_.empty())
        return write_pending();
    // Nothing came since the last tick: a report is still due now and then, so that whoever shows
    // it sees the line stand still and can be answered.
    recordChunk(0, call_.progress_callback, call_.progress);
    return true;
}

// On a stop the piece is dropped although received_ already counts it, which is why finish() skips
// the length test then. downloadedSize grows only after the stream has taken the bytes.
bool FileSink::write_piece(std::string_view piece) {
    if (isStopped(call_.stop))
        return false;
    errno = 0;
    file_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!file_)
        throw DownloadFileError("Could not write the downloaded file", path_, last_file_error());
    recordChunk(piece.size(), call_.progress_callback, call_.progress);
    return true;
}

// The order decides which error is seen: the status first, then a refused range, then the file,
// and the length last. What is pending is written before the length is judged, so a body that came
// short still leaves its bytes in the file.
void FileSink::finish() {
    raiseForStatus(answer());
    if (refusal_)
        throw DownloadHttpError(*refusal_, answer());
    if (file_.is_open()) {
        write_pending();
        errno = 0;
        // The stream buffers, so a failed write, such as on a full disk, may show only when
        // closing flushes it.
        file_.close();
        if (file_.fail())
            throw DownloadFileError("Could not write the downloaded file", path_, last_file_error());
    }
    // An overlong body was cut to the expected length, so the counts agree and only the flag
    // reveals it. A range 100-199 that brought 60 bytes reads "Range bytes=100-199 ended at 60 of
    // the 100 bytes asked."
    if (expected_ && !isStopped(call_.stop) && (overlong_ || received_ != *expected_)) {
        const std::string what =
            range_ ? "Range bytes=" + std::to_string(range_->start) + "-" + std::to_string(range_->end) : "The body";
        const std::string how = overlong_ ? " ran over the " : " ended at " + std::to_string(received_) + " of the ";
        throw IncompleteDownloadError(what + how + std::to_string(*expected_) + " bytes asked.");
    }
}

// ---------------------------------------------------------------------------------------------

void downloadSequential(const DownloadCall& call, const std::filesystem::path& destinationPath) {
    // Returns before any request, so an existing destination file is not emptied.
    if (isStopped(call.stop))
        return;
    try {
        FileSink sink(call, destinationPath, std::nullopt);
        postWithClient(call, call.headers, sink);
        sink.finish();
    } catch (...) {
        // A transfer broken off by a stop reports nothing.
        if (isStopped(call.stop))
            return;
        throw;
    }
}

}  // namespace pagewell::service::download_detail
