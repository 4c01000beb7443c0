#pragma once

// The failures of a file download, in the kinds its caller tells apart: the updater retries the
// transient ones (connection error, time-out, incomplete transfer) and turns each kind into its own
// status. Every kind is a DownloadRequestError; a connect time-out is both a connection error and a
// time-out.
//
// These are not the client's errors (errors.h): a token refresh that fails during a download raises
// the client's own classes, which the updater handles apart.

#include "service/http_session.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pagewell::service {

class DownloadRequestError : public std::runtime_error {
public:
    explicit DownloadRequestError(const std::string& message) : std::runtime_error(message) {}
};

// The connection could not be made or broke down: refused, unreachable, a proxy or TLS failure, the
// connect time-out, or the read time-out while a body was being read.
class DownloadConnectionError : public virtual DownloadRequestError {
public:
    explicit DownloadConnectionError(const std::string& message) : DownloadRequestError(message) {}
};

// No status and headers came within the read time-out (or no connection within the connect
// time-out, see DownloadConnectTimeoutError).
class DownloadTimeoutError : public virtual DownloadRequestError {
public:
    explicit DownloadTimeoutError(const std::string& message) : DownloadRequestError(message) {}
};

class DownloadConnectTimeoutError : public DownloadConnectionError, public DownloadTimeoutError {
public:
    explicit DownloadConnectTimeoutError(const std::string& message)
        : DownloadRequestError(message), DownloadConnectionError(message), DownloadTimeoutError(message) {}
};

// An answer the download cannot use: a status of 400 or more, or a range part that is not the
// partial content asked for. It carries the answer: status, headers and, for a status of 400 or
// more, the body, readable after the download has ended.
class DownloadHttpError : public virtual DownloadRequestError {
public:
    DownloadHttpError(const std::string& message, std::shared_ptr<const http::Response> response)
        : DownloadRequestError(message), response_(std::move(response)) {}
    const http::Response* response() const { return response_.get(); }
    const std::shared_ptr<const http::Response>& shared_response() const { return response_; }

private:
    std::shared_ptr<const http::Response> response_;
};

// The body broke off or came short, or the finished file does not have the announced length.
class IncompleteDownloadError : public virtual DownloadRequestError {
public:
    explicit IncompleteDownloadError(const std::string& message) : DownloadRequestError(message) {}
};

// The downloaded file could not be opened, positioned, written or closed. Not a request error: the
// updater reports it as an error of its own.
class DownloadFileError : public std::filesystem::filesystem_error {
public:
    DownloadFileError(const std::string& action, const std::filesystem::path& path, std::error_code code)
        : std::filesystem::filesystem_error(action, path, code), action_(action) {}
    // What failed, without the path and the system's reason.
    const std::string& action() const { return action_; }

private:
    std::string action_;
};

}  // namespace pagewell::service
