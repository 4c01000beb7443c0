// Login with the service: authorize keeps the tokens and the expiry that the service hands out;
// logout and close_session end the login on the service and always forget it here.

#include "service/client.h"

#include "logging/secret_masking.h"

namespace pagewell::service {

namespace {

bool answered_ok(const ApiResult& result) {
    if (!result.answer || !result.answer->is_object())
        return false;
    auto status = result.answer->find("status");
    return status != result.answer->end() && status->is_string() &&
           status->get<std::string>() == value(ResponseStatus::OK);
}

// A token of the login answer. Anything but a non-empty text would be sent back as "Bearer None"
// or count as a login without one, so it fails like a missing member.
std::string login_token(const Json& answer, const char* name) {
    auto token = answer.find(name);
    if (token == answer.end())
        throw AnswerFormatError(std::string("The login answer has no \"") + name + "\".");
    if (!token->is_string() || token->get<std::string>().empty())
        throw AnswerFormatError(std::string("The login answer's \"") + name + "\" is not a non-empty text.");
    return token->get<std::string>();
}

}  // namespace

std::pair<bool, std::optional<Json>> OrrinvaleApiClient::authorize(const std::string& username,
                                                                   const std::string& password,
                                                                   const std::optional<std::string>& product_key,
                                                                   bool includeRealtime,
                                                                   RetryCallback on_retry_callback) {
    // Masked in every record for the whole login, its failure line included.
    logging::SecretRegistration password_secret(password);
    try {
        Fields fields = {
            {"username", username},
            {"password", password},
            {"product_key", product_key && !product_key->empty() ? *product_key : product_key_},
        };
        if (includeRealtime)
            fields.emplace_back("include_realtime", "1");
        ApiResult result = call_api("authorize", std::move(fields),
                                    {.get_response = true, .on_retry_callback = std::move(on_retry_callback)});
        if (!answered_ok(result))
            return {false, result.answer};
        const Json& answer = *result.answer;
        // One after the other: what was stored before a defective member keeps its new value.
        set_access_token(login_token(answer, "access_token"));
        set_refresh_token(login_token(answer, "refresh_token"));
        auto expires = answer.find("access_token_expires_at");
        if (expires == answer.end())
            throw AnswerFormatError("The login answer has no \"access_token_expires_at\".");
        set_access_token_expires_at(parse_expiry(*expires));
        return {true, answer};
    } catch (...) {
        log_failure("Authorization failed");
        throw;
    }
}

bool OrrinvaleApiClient::logout() {
    bool confirmed = false;
    try {
        confirmed = answered_ok(call_api(
            "logout", {{"refresh_token", refresh_token()}, {"_skip_refresh", true}, {"omit_product_key", true}}));
    } catch (...) {
        log_failure("Logout failed");
    }
    reset_auth();
    return confirmed;
}

bool OrrinvaleApiClient::close_session(double timeout, int max_attempts) {
    std::string token = refresh_token();
    if (token.empty()) {
        reset_auth();
        return true;
    }
    bool confirmed = false;
    try {
        confirmed = answered_ok(call_api("close-session",
                                         {{"refresh_token", std::move(token)},
                                          {"_skip_refresh", true},
                                          {"omit_product_key", true},
                                          {"timeout", timeout}},
                                         {.max_attempts = max_attempts}));
    } catch (...) {
        log_failure("Close session failed");
    }
    reset_auth();
    return confirmed;
}

}  // namespace pagewell::service
