// The download call itself: its form fields and headers, the first request with the one token
// refresh, the choice between the streamed and the ranged transfer, and the final size check.

#include "service/download.h"

#include "service/download_transfer.h"
#include "service/json_text.h"
#include "service/response_status.h"
#include "text/case.h"

#include <algorithm>

namespace pagewell::service {

namespace download_detail {

namespace {

std::chrono::milliseconds milliseconds_of(double seconds) {
    if (!(seconds > 0))
        return std::chrono::milliseconds(1);
    const double ms = std::min(seconds * 1000.0 + 0.5, 1e12);
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(ms)));
}

// A stop does not keep the first request from being made, so the service sees every download
// asked for; it still ends the request soon after.
constexpr std::chrono::milliseconds FIRST_REQUEST_STOP_GRACE{500};

// The first request: its status and headers, and the body of an error answer. Nothing when a stop
// ended it: whatever it raised then goes unreported, as in the transfers.
std::shared_ptr<http::Response> firstRequest(const DownloadCall& call) {
    try {
        AnswerSink sink(call, FIRST_REQUEST_STOP_GRACE);
        postWithClient(call, call.headers, sink);
        if (isStopped(call.stop))
            return nullptr;
        return sink.answer();
    } catch (...) {
        if (isStopped(call.stop))
            return nullptr;
        throw;
    }
}

}  // namespace

bool isTokenExpiredResponse(const http::Response& response) {
    if (response.status != 401)
        return false;
    try {
        const Json answer = parse_answer(response.body);
        const auto status = answer.find("status");
        return status != answer.end() && status->is_string() &&
               status->get<std::string>() == value(ResponseStatus::TOKEN_EXPIRED);
    } catch (...) {
        return false;
    }
}

std::int64_t readTotalDownloadSize(const http::Response& response) {
    const std::optional<std::string> header = response.header("Content-Length");
    return header ? whole_number(*header).value_or(0) : 0;
}

void verifyDownloadedSize(const std::filesystem::path& destinationPath, const DownloadState& downloadState) {
    const std::int64_t total = downloadState.totalDownloadSize;
    if (total <= 0)
        return;
    std::error_code error;
    const bool exists = std::filesystem::exists(destinationPath, error);
    if (!exists)
        throw IncompleteDownloadError("Downloaded file was not written.");
    const auto written = static_cast<std::int64_t>(std::filesystem::file_size(destinationPath));
    if (written != total || downloadState.downloadedSize != total)
        throw IncompleteDownloadError("Downloaded file size mismatch. Expected " + std::to_string(total) +
                                      ", received " + std::to_string(downloadState.downloadedSize) + ", wrote " +
                                      std::to_string(written));
}

}  // namespace download_detail

DownloadState downloadFile(OrrinvaleApiClient& apiClient, const std::string& url,
                           const std::filesystem::path& destinationPath, const DownloadOptions& options) {
    using namespace download_detail;

    // The caller's fields come first and win; the service's own are added where missing.
    Fields form;
    for (const auto& [name, value] : options.payload)
        form.emplace_back(name, value);
    if (!find_field(form, "api_key"))
        form.emplace_back("api_key", apiClient.api_key());
    if (!find_field(form, "product_key"))
        form.emplace_back("product_key", apiClient.current_product_key());
    if (!find_field(form, "client_install_id"))
        form.emplace_back("client_install_id", apiClient.ensure_client_install_id());

    http::Headers headers = options.headers;
    if (!http::find_header(headers, "Accept-Encoding"))
        headers.emplace_back("Accept-Encoding", "identity");
    bool sendsClientToken = false;
    if (!http::find_header(headers, "Authorization")) {
        const std::string token = apiClient.access_token();
        if (!token.empty()) {
            sendsClientToken = true;
            headers.emplace_back("Authorization", "Bearer " + token);
        }
    }

    DownloadProgress progress;
    DownloadCall call{apiClient,
                      url,
                      encode_form(form),
                      std::move(headers),
                      {milliseconds_of(options.connectTimeout), milliseconds_of(options.readTimeout)},
                      std::max<std::size_t>(1, options.chunkSize),
                      options.stopEvent,
                      options.progressCallback,
                      progress};

    if (destinationPath.has_parent_path())
        std::filesystem::create_directories(destinationPath.parent_path());

    // The first answer tells the length and whether ranges are served; its body is never used.
    std::shared_ptr<http::Response> first = firstRequest(call);
    if (first && sendsClientToken && isTokenExpiredResponse(*first) && !apiClient.refresh_token().empty()) {
        apiClient.refresh_access_token();
        call.headers = with_header(call.headers, "Authorization", "Bearer " + apiClient.access_token());
        first = firstRequest(call);
    }
    if (!first) {
        // Stopped before the first answer was in: nothing was transferred.
        emitProgress(options.progressCallback, progress, true);
        DownloadState result = progress.state;
        result.cancelled = true;
        return result;
    }
    raiseForStatus(first);
    progress.state.totalDownloadSize = readTotalDownloadSize(*first);
    const std::string acceptRanges = first->header("Accept-Ranges").value_or("none");

    if (options.totalSizeCallback)
        options.totalSizeCallback(progress.state.totalDownloadSize);
    progress.mark_start();

    const int workers = std::max(1, options.maxWorkers);
    const bool ranged = text::ascii_lower(acceptRanges) == "bytes" && progress.state.totalDownloadSize > 0 &&
                        workers > 1 && supportsRangeDownloads(call);
    if (ranged) {
        presizeFile(destinationPath, progress.state.totalDownloadSize);
        downloadParallel(call, destinationPath, workers);
    } else {
        downloadSequential(call, destinationPath);
    }

    if (!isStopped(options.stopEvent))
        verifyDownloadedSize(destinationPath, progress.state);
    // Every transfer thread has ended: the last report needs no lock.
    emitProgress(options.progressCallback, progress, true);

    DownloadState result = progress.state;
    result.cancelled = isStopped(options.stopEvent);
    return result;
}

}  // namespace pagewell::service
