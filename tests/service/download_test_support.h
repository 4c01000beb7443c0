#pragma once

// Helpers of the file download's tests: a source file served by the fake service, the client and
// the destination, and what the service received.

#include "service/download.h"
#include "service_test_support.h"
#include "support/fake_service.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pw_test {

inline constexpr const char* kFilePath = "/files/archive.zip";

// Bytes that differ from one offset to the next, so that a piece written at the wrong place shows.
inline std::string source_bytes(std::size_t size, std::uint32_t seed = 7) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The file as the service serves it: with Content-Length, ranges when asked, and the given
// Accept-Ranges (none when empty).
inline Reply file_reply(const std::string& body, const std::string& accept_ranges = "bytes") {
    Reply reply = Reply::text(200, body, "application/octet-stream");
    if (!accept_ranges.empty())
        reply.headers.emplace_back("Accept-Ranges", accept_ranges);
    reply.honour_range = true;
    return reply;
}

// The Range header of every request, in the order they came; "" for none.
inline std::vector<std::string> ranges_received(const FakeService& service, const std::string& path = kFilePath) {
    std::vector<std::string> ranges;
    for (const RecordedRequest& r : service.requests_to(path))
        ranges.push_back(r.header("Range").value_or(""));
    return ranges;
}

// How a download ended: the kind of its error and its text ("none" when it succeeded).
struct DownloadOutcome {
    std::string kind;
    std::string message;
    std::shared_ptr<const pagewell::service::http::Response> answer;  // of an HTTP error
};

inline DownloadOutcome outcome_of_download(const std::function<void()>& download) {
    using namespace pagewell::service;
    try {
        download();
        return {"none", "", nullptr};
    } catch (const DownloadHttpError& e) {
        return {"http", e.what(), e.shared_response()};
    } catch (const DownloadConnectTimeoutError& e) {
        return {"connect time-out", e.what(), nullptr};
    } catch (const DownloadConnectionError& e) {
        return {"connection", e.what(), nullptr};
    } catch (const DownloadTimeoutError& e) {
        return {"time-out", e.what(), nullptr};
    } catch (const IncompleteDownloadError& e) {
        return {"incomplete", e.what(), nullptr};
    } catch (const DownloadRequestError& e) {
        return {"request", e.what(), nullptr};
    } catch (const DownloadFileError& e) {
        return {"file", e.action(), nullptr};
    } catch (const std::exception& e) {
        return {"other", e.what(), nullptr};
    }
}

class DownloadTest : public ::testing::Test {
protected:
    FakeService service;
    TempDir dir{"pwdownload"};
    std::unique_ptr<pagewell::service::OrrinvaleApiClient> client = client_for(service.base_url());
    std::filesystem::path destination = dir / "downloads" / "archive";

    std::string url() const { return service.base_url() + std::string(kFilePath).substr(1); }

    pagewell::service::DownloadState download(const pagewell::service::DownloadOptions& options = {}) {
        return pagewell::service::downloadFile(*client, url(), destination, options);
    }
};

}  // namespace pw_test
