#pragma once

// The texts that the service puts in the "status" member of its answers. Answers are compared with
// these texts exactly (case matters): "ok" is no status of ours.

#include <array>
#include <string_view>

namespace pagewell::service {

enum class ResponseStatus {
    UNKNOWN,
    OK,
    NOT_AUTHORIZED,
    BAD_REQUEST,
    INVALID_API_KEY,
    INVALID_AUTH_TOKEN,
    NOT_LOGGED_IN,
    TOKEN_EXPIRED,
    LOGIN_REQUIRED,
};

// Every member, in declaration order.
inline constexpr std::array<ResponseStatus, 9> ALL_RESPONSE_STATUSES = {
    ResponseStatus::UNKNOWN,          ResponseStatus::OK,
    ResponseStatus::NOT_AUTHORIZED,   ResponseStatus::BAD_REQUEST,
    ResponseStatus::INVALID_API_KEY,  ResponseStatus::INVALID_AUTH_TOKEN,
    ResponseStatus::NOT_LOGGED_IN,    ResponseStatus::TOKEN_EXPIRED,
    ResponseStatus::LOGIN_REQUIRED,
};

// The member's text as the service writes it.
constexpr std::string_view value(ResponseStatus status) {
    switch (status) {
    case ResponseStatus::UNKNOWN: return "UNKNOWN";
    case ResponseStatus::OK: return "OK";
    case ResponseStatus::NOT_AUTHORIZED: return "ERR_NOT_AUTHORIZED";
    case ResponseStatus::BAD_REQUEST: return "ERR_BAD_REQUEST";
    case ResponseStatus::INVALID_API_KEY: return "ERR_INVALID_API_KEY";
    case ResponseStatus::INVALID_AUTH_TOKEN: return "ERR_INVALID_AUTH_TOKEN";
    case ResponseStatus::NOT_LOGGED_IN: return "ERR_NOT_LOGGED_IN";
    case ResponseStatus::TOKEN_EXPIRED: return "token_expired";
    case ResponseStatus::LOGIN_REQUIRED: return "login_required";
    }
    return "UNKNOWN";
}

// The member's name in code ("TOKEN_EXPIRED").
constexpr std::string_view name(ResponseStatus status) {
    switch (status) {
    case ResponseStatus::UNKNOWN: return "UNKNOWN";
    case ResponseStatus::OK: return "OK";
    case ResponseStatus::NOT_AUTHORIZED: return "NOT_AUTHORIZED";
    case ResponseStatus::BAD_REQUEST: return "BAD_REQUEST";
    case ResponseStatus::INVALID_API_KEY: return "INVALID_API_KEY";
    case ResponseStatus::INVALID_AUTH_TOKEN: return "INVALID_AUTH_TOKEN";
    case ResponseStatus::NOT_LOGGED_IN: return "NOT_LOGGED_IN";
    case ResponseStatus::TOKEN_EXPIRED: return "TOKEN_EXPIRED";
    case ResponseStatus::LOGIN_REQUIRED: return "LOGIN_REQUIRED";
    }
    return "UNKNOWN";
}

// The message of the error raised when the service answers that it is down (HTTP 503).
inline constexpr std::string_view maintenanceMessage =
    "Orrinvale is currently undergoing maintenance. Please try again later.";

}  // namespace pagewell::service
