// The client's fixed vocabulary: answer statuses and the error classes with their bases.

#include "service/errors.h"
#include "service/response_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pagewell::service;

// Compares the texts exactly, so their mixed spelling is part of the contract: most error texts
// carry an ERR_ prefix in capitals, while token_expired and login_required are lower case without
// one.
TEST(ResponseStatusTest, MembersCarryTheServiceTexts) {
    // Row order matters here, because the loop below compares this table with
    // ALL_RESPONSE_STATUSES position by position. A new status needs its row at the same place as
    // in that list.
    const std::vector<std::pair<ResponseStatus, std::string>> table = {
        {ResponseStatus::UNKNOWN, "UNKNOWN"},
        {ResponseStatus::OK, "OK"},
        {ResponseStatus::NOT_AUTHORIZED, "ERR_NOT_AUTHORIZED"},
        {ResponseStatus::BAD_REQUEST, "ERR_BAD_REQUEST"},
        {ResponseStatus::INVALID_API_KEY, "ERR_INVALID_API_KEY"},
        {ResponseStatus::INVALID_AUTH_TOKEN, "ERR_INVALID_AUTH_TOKEN"},
        {ResponseStatus::NOT_LOGGED_IN, "ERR_NOT_LOGGED_IN"},
        {ResponseStatus::TOKEN_EXPIRED, "token_expired"},
        {ResponseStatus::LOGIN_REQUIRED, "login_required"},
    };
    // A size mismatch has to end the test at this point: the loop takes its bound from the table
    // and would index past the end of a shorter status list.
    ASSERT_EQ(ALL_RESPONSE_STATUSES.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Two swapped entries fail at both of their indexes, even when each still maps to the
        // right text.
        EXPECT_EQ(ALL_RESPONSE_STATUSES[i], table[i].first) << "declaration order at " << i;
        EXPECT_EQ(value(table[i].first), table[i].second);
    }
    EXPECT_EQ(maintenanceMessage, "Orrinvale is currently undergoing maintenance. Please try again later.");
}

namespace {

// Throws the class with a message and reports which handlers catch it.
template <class E>
std::vector<std::string> caught_by(const std::string& message) {
    // Names are collected in the order of the probes, not in the order of inheritance, and the
    // expected lists depend on that.
    std::vector<std::string> handlers;
    // A catch clause needs its type at compile time, so each probe passes it as an empty
    // type_identity tag. The tag carries the type without constructing an exception of it.
    auto probe = [&](auto tag, const char* name) {
        using Handler = typename decltype(tag)::type;
        // Every probe throws a fresh E against a single handler. One try with all the handlers in
        // a row would report just the first match and hide the other bases. When the handler does
        // not match, the catch-all swallows the exception and the name is left out.
        try {
            throw E(message);
        } catch (const Handler& e) {
            handlers.push_back(name);
            // Reads the message through the handler's type, so a base class reference must return
            // the same text as the thrown class.
            EXPECT_EQ(std::string(e.what()), message);
        } catch (...) {
        }
    };
    // A class missing from these probes cannot show up in a result, so a new error class needs a
    // probe here as well as an expectation below.
    probe(std::type_identity<OrrinvaleApiException>{}, "OrrinvaleApiException");
    probe(std::type_identity<ConnectionError>{}, "ConnectionError");
    probe(std::type_identity<AuthenticationError>{}, "AuthenticationError");
    probe(std::type_identity<AuthorizationError>{}, "AuthorizationError");
    probe(std::type_identity<InvalidApiKeyError>{}, "InvalidApiKeyError");
    probe(std::type_identity<BadRequestError>{}, "BadRequestError");
    probe(std::type_identity<RateLimitedError>{}, "RateLimitedError");
    probe(std::type_identity<ApiContractError>{}, "ApiContractError");
    probe(std::type_identity<MethodNotAllowedError>{}, "MethodNotAllowedError");
    probe(std::type_identity<ServiceUnavailableError>{}, "ServiceUnavailableError");
    probe(std::type_identity<MaxRetriesExceededError>{}, "MaxRetriesExceededError");
    probe(std::type_identity<ProxyConfigurationError>{}, "ProxyConfigurationError");
    probe(std::type_identity<ProxyAuthError>{}, "ProxyAuthError");
    probe(std::type_identity<std::exception>{}, "std::exception");
    return handlers;
}

using V = std::vector<std::string>;

}  // namespace

// Whole lists are compared, so an extra base fails just as a lost one does.
TEST(ErrorClassesTest, EachClassIsCaughtByExactlyItselfAndItsBases) {
    const std::string m = "the message";
    EXPECT_EQ(caught_by<OrrinvaleApiException>(m), (V{"OrrinvaleApiException", "std::exception"}));
    EXPECT_EQ(caught_by<ConnectionError>(m), (V{"OrrinvaleApiException", "ConnectionError", "std::exception"}));
    EXPECT_EQ(caught_by<AuthenticationError>(m),
              (V{"OrrinvaleApiException", "AuthenticationError", "std::exception"}));
    EXPECT_EQ(caught_by<AuthorizationError>(m), (V{"OrrinvaleApiException", "AuthorizationError", "std::exception"}));
    EXPECT_EQ(caught_by<InvalidApiKeyError>(m), (V{"OrrinvaleApiException", "InvalidApiKeyError", "std::exception"}));
    EXPECT_EQ(caught_by<BadRequestError>(m), (V{"OrrinvaleApiException", "BadRequestError", "std::exception"}));
    // A rate limit also counts as a bad request: code that handles both differently must catch
    // RateLimitedError first, or the BadRequestError handler takes it.
    EXPECT_EQ(caught_by<RateLimitedError>(m),
              (V{"OrrinvaleApiException", "BadRequestError", "RateLimitedError", "std::exception"}));
    EXPECT_EQ(caught_by<ApiContractError>(m), (V{"OrrinvaleApiException", "ApiContractError", "std::exception"}));
    EXPECT_EQ(caught_by<MethodNotAllowedError>(m),
              (V{"OrrinvaleApiException", "ConnectionError", "MethodNotAllowedError", "std::exception"}));
    EXPECT_EQ(caught_by<ServiceUnavailableError>(m),
              (V{"OrrinvaleApiException", "ConnectionError", "ServiceUnavailableError", "std::exception"}));
    EXPECT_EQ(caught_by<MaxRetriesExceededError>(m),
              (V{"OrrinvaleApiException", "ConnectionError", "MaxRetriesExceededError", "std::exception"}));
    // Unlike ProxyAuthError below, this one is no ConnectionError, so a handler for connection
    // failures lets it pass.
    EXPECT_EQ(caught_by<ProxyConfigurationError>(m),
              (V{"OrrinvaleApiException", "ProxyConfigurationError", "std::exception"}));
    EXPECT_EQ(caught_by<ProxyAuthError>(m),
              (V{"OrrinvaleApiException", "ConnectionError", "ProxyAuthError", "std::exception"}));
}

// A handler for OrrinvaleApiException does not stop this error; callers must name it or catch
// std::exception.
TEST(ErrorClassesTest, AnswerFormatErrorIsNoneOfTheClientsClasses) {
    EXPECT_EQ(caught_by<AnswerFormatError>("x"), (V{"std::exception"}));
}
