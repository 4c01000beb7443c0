// How a failed update download ends: each kind of error has its status, its log line and, where
// the user can act on it, its text.

#include "updates/updater.h"

#include "logging/logging.h"
#include "service/download_errors.h"
#include "service/error_details.h"
#include "service/errors.h"

#include <iostream>

namespace pagewell::updates {

namespace {

constexpr const char* HTTP_ERROR_LINE = "An HTTP error was encountered while attempting to download file.";

struct Failure {
    int status;
    const char* log_line;
    std::string failureMessage;
};

// The first row that fits the error being handled decides. Call inside a catch block.
Failure classify_current_error() {
    try {
        throw;
    } catch (const service::DownloadConnectionError&) {
        // A connect time-out is also a time-out: it counts as a lost connection.
        return {UpdateFlags::CONNECTION_ERROR, "A connection error was encountered while attempting to download file.", ""};
    } catch (const service::DownloadTimeoutError&) {
        return {UpdateFlags::READ_TIMEOUT, "A timeout error was encountered while attempting to download file.", ""};
    } catch (const service::IncompleteDownloadError&) {
        return {UpdateFlags::INCOMPLETE_DOWNLOAD, "The downloaded file was incomplete or corrupted.", ""};
    } catch (const service::DownloadHttpError& error) {
        const service::http::Response* answer = error.response();
        switch (answer ? answer->status : 0) {
        case 404:
            return {UpdateFlags::HTTP_404_ERROR, HTTP_ERROR_LINE, ""};
        case 401:
            return {UpdateFlags::LOGIN_REQUIRED, HTTP_ERROR_LINE,
                    "Downloading this update requires logging in to your Orrinvale account."};
        case 403:
            // The service's first reason, when it gives one.
            return {UpdateFlags::ACCESS_DENIED, HTTP_ERROR_LINE,
                    service::OrrinvaleApiClient::read_error_message(*answer, "")};
        default:
            return {UpdateFlags::HTTP_ERROR, HTTP_ERROR_LINE, ""};
        }
    } catch (const service::DownloadRequestError&) {
        return {UpdateFlags::HTTP_ERROR, "A request error was encountered while attempting to download file.", ""};
    } catch (const service::AuthenticationError&) {
        return {UpdateFlags::LOGIN_REQUIRED, "The login expired before the download could start.",
                "Your login has expired. Please log in again."};
    } catch (...) {
        return {UpdateFlags::UNKNOWN_ERROR, "An unhandled error was encountered while attempting to download file.", ""};
    }
}

}  // namespace

void Updater::fail_with_current_error(bool invoke_error_events) {
    Failure failure{UpdateFlags::UNKNOWN_ERROR, "An unhandled error was encountered while attempting to download file.",
                    ""};
    try {
        failure = classify_current_error();
        const std::string description = service::describe_current_exception();
        if (failure.status == UpdateFlags::UNKNOWN_ERROR)
            std::cerr << description << std::endl;
        logging::root()->error("{}\n{}", failure.log_line, description);
    } catch (...) {
        // The status below is what matters; a log line that cannot be written is left out.
    }
    // Set before the status, whose callback reads it.
    set_failure_message(failure.failureMessage);
    _failWithStatus(failure.status, invoke_error_events);
}

}  // namespace pagewell::updates
