// The ranged transfer: the probe that shows whether the service really serves ranges, the
// pre-sized file, and the parts that run at once, each over its own connection and file handle.

#include "service/download_transfer.h"

#include "logging/logging.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace pagewell::service::download_detail {

namespace {

// Answers the probe at its headers; its body is never read.
class ProbeSink : public AnswerSink {
public:
    using AnswerSink::AnswerSink;
    // The base would go on reading for a status of 400 or more. Returning false for every status
    // also keeps a service that ignores the range from sending the whole file here.
    bool on_headers(int status, const http::Headers& headers) override {
        AnswerSink::on_headers(status, headers);
        return false;
    }
};

// A part's failure as plain values: it is raised afresh on the waiting thread, so no exception
// object passes between threads.
struct PartFailure {
    enum class Kind { Connection, ConnectTimeout, Timeout, Http, Incomplete, Request, File, Other };
    Kind kind = Kind::Other;
    std::string message;
    std::shared_ptr<const http::Response> answer;  // Http
    std::filesystem::path path;                    // File
    std::error_code code;                          // File
};

// Call inside a catch block.
PartFailure current_failure() {
    // Rethrows the exception being handled so that its type can be sorted. The order of the
    // handlers matters: a connect time-out is also a connection error and a time-out, so it must
    // be caught before both, and the common base DownloadRequestError comes after all its
    // subclasses.
    try {
        throw;
    } catch (const DownloadHttpError& e) {
        return {PartFailure::Kind::Http, e.what(), e.shared_response(), {}, {}};
    } catch (const DownloadConnectTimeoutError& e) {
        return {PartFailure::Kind::ConnectTimeout, e.what(), nullptr, {}, {}};
    } catch (const DownloadConnectionError& e) {
        return {PartFailure::Kind::Connection, e.what(), nullptr, {}, {}};
    } catch (const DownloadTimeoutError& e) {
        return {PartFailure::Kind::Timeout, e.what(), nullptr, {}, {}};
    } catch (const IncompleteDownloadError& e) {
        return {PartFailure::Kind::Incomplete, e.what(), nullptr, {}, {}};
    } catch (const DownloadRequestError& e) {
        return {PartFailure::Kind::Request, e.what(), nullptr, {}, {}};
    } catch (const DownloadFileError& e) {
        // Keeps the bare action instead of what(), because the filesystem_error built again in
        // raise() adds the path and the reason itself, and they would otherwise appear twice.
        return {PartFailure::Kind::File, e.action(), nullptr, e.path1(), e.code()};
    } catch (const std::exception& e) {
        // Takes in what a progress callback threw: its type is lost and only the text goes on.
        return {PartFailure::Kind::Other, e.what(), nullptr, {}, {}};
    } catch (...) {
        return {PartFailure::Kind::Other, "unknown error", nullptr, {}, {}};
    }
}

// The counterpart of current_failure(): a kind added there needs its case here too, or it ends as
// the plain runtime_error below.
[[noreturn]] void raise(const PartFailure& failure) {
    switch (failure.kind) {
    case PartFailure::Kind::Connection: throw DownloadConnectionError(failure.message);
    case PartFailure::Kind::ConnectTimeout: throw DownloadConnectTimeoutError(failure.message);
    case PartFailure::Kind::Timeout: throw DownloadTimeoutError(failure.message);
    case PartFailure::Kind::Http: throw DownloadHttpError(failure.message, failure.answer);
    case PartFailure::Kind::Incomplete: throw IncompleteDownloadError(failure.message);
    case PartFailure::Kind::Request: throw DownloadRequestError(failure.message);
    case PartFailure::Kind::File: throw DownloadFileError(failure.message, failure.path, failure.code);
    case PartFailure::Kind::Other: break;
    }
    throw std::runtime_error(failure.message);
}

}  // namespace

// Asks for a single byte and wants a 206 with a Content-Range. A 200 means the range was ignored.
// The value of Content-Range is not compared here, since FileSink checks it for each part.
bool supportsRangeDownloads(const DownloadCall& call) {
    if (isStopped(call.stop))
        return false;
    try {
        ProbeSink sink(call);
        postWithClient(call, with_header(call.headers, "Range", "bytes=0-0"), sink);
        const http::Response& answer = *sink.answer();
        return answer.status == 206 && !answer.header("Content-Range").value_or("").empty();
    } catch (...) {
        // Whatever went wrong, the streamed transfer is still worth a try.
        return false;
    }
}

// Needs a total of at least 1, because it seeks to the last byte and writes it: for 10 bytes it
// seeks to 9 and puts one. It must run before the parts, which open the file in a mode that does
// not create it. From here on the file has its full length, so its size does not tell how much has
// arrived.
void presizeFile(const std::filesystem::path& destinationPath, std::int64_t total) {
    errno = 0;
    std::ofstream file(destinationPath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file)
        throw DownloadFileError("Could not create the downloaded file", destinationPath, last_file_error());
    file.seekp(static_cast<std::streamoff>(total - 1));
    file.put('\0');
    file.close();
    // A failed seek or put leaves its mark on the stream, so this one test after closing covers
    // all three steps.
    if (file.fail())
        throw DownloadFileError("Could not size the downloaded file", destinationPath, last_file_error());
}

// For 10 bytes and 4 workers the size is 2, giving 0-1, 2-3, 4-5 and 6-9. For 3 bytes and 8
// workers there are three parts of one byte. A worker count of 0 or less counts as 1.
std::vector<ByteRange> cut_into_parts(std::int64_t total, int maxWorkers) {
    const std::int64_t workers = std::max<std::int64_t>(1, maxWorkers);
    const std::int64_t workerCount = std::max<std::int64_t>(1, std::min(workers, total > 0 ? total : 1));
    const std::int64_t partSize = std::max<std::int64_t>(1, total / workerCount);
    std::vector<ByteRange> parts;
    parts.reserve(static_cast<std::size_t>(workerCount));
    for (std::int64_t index = 0; index < workerCount; ++index) {
        const std::int64_t start = index * partSize;
        const std::int64_t end = index == workerCount - 1 ? total - 1 : start + partSize - 1;
        parts.push_back({start, end, total});
    }
    return parts;
}

void downloadChunkRange(const DownloadCall& call, const std::filesystem::path& destinationPath,
                        const ByteRange& range) {
    if (isStopped(call.stop))
        return;
    try {
        FileSink sink(call, destinationPath, range);
        postWithClient(call,
                       with_header(call.headers, "Range",
                                   "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.end)),
                       sink);
        // Must follow the request: it writes the bytes still gathered in memory and raises what
        // the sink only noted while receiving.
        sink.finish();
    } catch (...) {
        // Once the stop is set, whatever went wrong counts as its consequence and the part returns
        // normally. A normal return therefore does not prove that the range is complete.
        if (isStopped(call.stop))
            return;
        throw;
    }
}

void downloadParallel(const DownloadCall& call, const std::filesystem::path& destinationPath, int maxWorkers) {
    const std::vector<ByteRange> parts = cut_into_parts(call.progress.state.totalDownloadSize, maxWorkers);

    // The first part to end with a failure decides; the others run to their end regardless.
    std::mutex outcome_mutex;
    std::optional<PartFailure> first_failure;
    auto run_part = [&](std::size_t index) {
        std::optional<PartFailure> failure;
        try {
            downloadChunkRange(call, destinationPath, parts[index]);
        } catch (...) {
            // Converted inside the handler, because current_failure() rethrows the exception in
            // flight and there is none outside it.
            failure = current_failure();
        }
        if (failure) {
            std::lock_guard lock(outcome_mutex);
            if (!first_failure)
                first_failure = std::move(failure);
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(parts.size());
    // Runs on both ways out: destroying a thread that is still joinable ends the process, and the
    // threads refer to locals of this function.
    auto join_all = [&] {
        for (std::thread& thread : pool)
            thread.join();
    };
    try {
        // The index is captured by value, since the loop moves on while the thread starts.
        // run_part can be captured by reference because it outlives the joined threads.
        for (std::size_t index = 0; index < parts.size(); ++index)
            pool.emplace_back([&run_part, index] {
                logging::run_thread_body("DownloadPart-" + std::to_string(index + 1), [&] { run_part(index); });
            });
    } catch (...) {
        // A thread could not be made: the parts that run still write into the file.
        join_all();
        throw;
    }
    join_all();
    // Read without the mutex, as every thread that could write it has been joined.
    if (first_failure)
        raise(*first_failure);
}

}  // namespace pagewell::service::download_detail
