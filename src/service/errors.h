#pragma once

// The service client's errors. Each carries only the message its raising site gives; handlers rely
// on the bases (ConnectionError covers HTTP 405, 503, 407 and used-up reconnections,
// BadRequestError covers HTTP 429, OrrinvaleApiException covers all).
//
// ConnectionError is the client's own class: it is unrelated to the transport's errors.

#include <stdexcept>
#include <string>

namespace pagewell::service {

class OrrinvaleApiException : public std::runtime_error {
public:
    explicit OrrinvaleApiException(const std::string& message) : std::runtime_error(message) {}
    // The class's name, for log records that describe the error.
    virtual const char* class_name() const noexcept { return "OrrinvaleApiException"; }
};

#define PAGEWELL_SERVICE_ERROR(Name, Base)                                              \
    class Name : public Base {                                                          \
    public:                                                                             \
        explicit Name(const std::string& message) : Base(message) {}                    \
        const char* class_name() const noexcept override { return #Name; }              \
    }

PAGEWELL_SERVICE_ERROR(ConnectionError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(AuthenticationError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(AuthorizationError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(InvalidApiKeyError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(BadRequestError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(RateLimitedError, BadRequestError);
PAGEWELL_SERVICE_ERROR(ApiContractError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(MethodNotAllowedError, ConnectionError);
PAGEWELL_SERVICE_ERROR(ServiceUnavailableError, ConnectionError);
PAGEWELL_SERVICE_ERROR(MaxRetriesExceededError, ConnectionError);
PAGEWELL_SERVICE_ERROR(ProxyConfigurationError, OrrinvaleApiException);
PAGEWELL_SERVICE_ERROR(ProxyAuthError, ConnectionError);

#undef PAGEWELL_SERVICE_ERROR

// An answer body that is not a JSON object, or an answer that lacks what the client must read from
// it. Deliberately outside the client's tree: callers that handle the client's errors do not
// receive it by accident.
class AnswerFormatError : public std::runtime_error {
public:
    explicit AnswerFormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pagewell::service
