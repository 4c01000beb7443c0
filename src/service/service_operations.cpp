// The named requests that the client offers on top of call_api. Each turns every failure into "no
// answer" and one log line; the reason stays in last_api_error where the engine put it.

#include "service/client.h"

#include "service/error_details.h"
#include "text/quote.h"

namespace pagewell::service {

namespace {

// The given key unless it is absent or empty, else the fallback (which may be absent itself).
std::optional<std::string> key_or(const std::optional<std::string>& given, std::optional<std::string> fallback) {
    // An empty key counts as absent. The fallback is an argument, so callers evaluate it even when
    // the given key wins.
    return given && !given->empty() ? given : fallback;
}

}  // namespace

// Call it only from inside a catch block, since it describes the exception being handled. As it is
// noexcept, an error in logging must be swallowed here: it would otherwise end the program, and
// authorize could not rethrow the original failure.
void OrrinvaleApiClient::log_failure(std::string_view text) noexcept {
    try {
        logger_->error("{}\n{}", text, describe_current_exception());
    } catch (...) {
    }
}

// The call runs before this returns, so the operations' lambdas may capture their parameters by
// reference. They also build their fields inside the lambda, so that a failure there is logged and
// turned into nullopt too. In offline mode call_api returns a default ApiResult without throwing,
// hence without a failure line.
std::optional<Json> OrrinvaleApiClient::run_operation(std::string_view failure_text,
                                                      const std::function<ApiResult()>& call) {
    try {
        return call().answer;
    } catch (...) {
        log_failure(failure_text);
        return std::nullopt;
    }
}

std::optional<Json> OrrinvaleApiClient::check_update(const std::optional<std::string>& product_key) {
    return run_operation("Update check failed", [&] {
        return call_api("update", {{"action", "check"}, {"product_key", key_or(product_key, current_product_key())}});
    });
}

std::optional<Json> OrrinvaleApiClient::get_product_info(const std::optional<std::string>& product_key,
                                                         const std::optional<std::string>& include,
                                                         const std::optional<std::string>& exclude) {
    return run_operation("Get product info failed", [&] {
        Fields fields = {{"action", "productinfo"}, {"product_key", key_or(product_key, current_product_key())}};
        // An empty filter is left out of the form, just like an absent one.
        if (include && !include->empty())
            fields.emplace_back("include", *include);
        if (exclude && !exclude->empty())
            fields.emplace_back("exclude", *exclude);
        return call_api("info", std::move(fields));
    });
}

std::optional<Json> OrrinvaleApiClient::get_product_list(const std::optional<std::string>& product_key, bool active,
                                                         bool visible) {
    // The fallback here is the member product_key_ itself, where check_update and get_product_info
    // ask current_product_key(). Both flags are handed over even when false.
    return run_operation("Get product list failed", [&] {
        return call_api("info", {{"action", "productlist"},
                                 {"product_key", key_or(product_key, product_key_)},
                                 {"active", active},
                                 {"visible", visible}});
    });
}

std::optional<Json> OrrinvaleApiClient::get_account_info() {
    // No product key is named, so call_api adds current_product_key() to the form.
    return run_operation("Get account info failed", [&] { return call_api("info", {{"action", "account"}}); });
}

std::optional<Json> OrrinvaleApiClient::submit_score(FieldValue score, Fields further_fields) {
    // The std::invalid_argument errors thrown below are caught by run_operation: the caller sees
    // nullopt and a log line, no exception, and nothing is sent.
    return run_operation("Submit score failed", [&] {
        Fields fields = {{"action", "submit"}, {"score", std::move(score)}};
        CallOptions options;
        // Names that call_api takes out of the fields itself, such as "timeout" or "proxies",
        // simply pass through. A "maxAttempts" field passes too and wins over the "max_attempts"
        // option handled here.
        for (auto& [name, value] : further_fields) {
            if (name == "endpoint" || name == "action" || name == "score")
                throw std::invalid_argument("submit_score got two values for " + text::quoted_literal(name));
            // call_api's own parameters steer the call. A field cannot carry a callable, so the
            // callbacks' names only keep the value from being sent.
            if (name == "get_response") {
                options.get_response = field_truthy(value);
            } else if (name == "max_attempts") {
                std::optional<double> maximum = field_number(value);
                if (!maximum)
                    throw std::invalid_argument("max_attempts must be a number");
                // The fraction is dropped, so 2.9 allows 2 reconnections. With zero or less
                // call_api does not reconnect and reports the lost connection itself instead of
                // exceeded attempts.
                options.max_attempts = static_cast<int>(*maximum);
            } else if (name != "on_retry_callback" && name != "bridge_loop_callback" &&
                       name != "bridge_loop_callback_args") {
                // The name is moved only here, after the last comparison that reads it.
                fields.emplace_back(std::move(name), std::move(value));
            }
        }
        return call_api("score", std::move(fields), std::move(options));
    });
}

std::optional<Json> OrrinvaleApiClient::get_top_scores() {
    // As with the account request, the product key comes from call_api.
    return run_operation("Get top scores failed", [&] { return call_api("info", {{"action", "toplist"}}); });
}

std::optional<Json> OrrinvaleApiClient::get_achievements(bool by_product) {
    // The flag is sent as a field of its own beside the product key that call_api adds; it does
    // not replace that key.
    return run_operation("Get achievements failed",
                         [&] { return call_api("info", {{"action", "achievements"}, {"by_product", by_product}}); });
}

}  // namespace pagewell::service
