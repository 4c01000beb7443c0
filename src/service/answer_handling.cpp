// What the client makes of the service's answers: HTTP statuses, answer statuses, required members,
// and the single token refresh that repairs an expired access token.

#include "service/client.h"

#include "logging/secret_masking.h"

#include "text/unicode.h"

#include <cmath>
#include <stdexcept>

namespace pagewell::service {

// Members that an OK answer must hold, by endpoint and action; validate_ok_response_contract walks
// this table. It is built on the first call and lives until the program ends, so the reference
// stays valid. An endpoint and action without a row are not checked.
const std::vector<RequiredFields>& OK_RESPONSE_REQUIRED_FIELDS() {
    static const std::vector<RequiredFields> table = {
        {"info", "productlist", {"products"}},
        {"info", "productinfo", {"info"}},
        {"info", "toplist", {"score_list"}},
        {"info", "achievements", {"achievements"}},
        {"score", "submit", {"new_achievements", "awarded_credits"}},
    };
    return table;
}

namespace {

// The "status" member as text; nothing when the answer has none.
std::optional<std::string> answer_status(const Json& result) {
    auto it = result.find("status");
    // A null status counts as no status at all. Other types are turned into text, so an unexpected
    // status can still be reported, while status_is matches text only.
    if (it == result.end() || it->is_null())
        return std::nullopt;
    return value_text(*it);
}

// Text of the answer that goes into an error, last_api_error or the log, as the log may show it: a
// service that echoes the request must not make the client keep or show a key, token or password.
// Called while the call's own secrets are registered (request_engine.cpp).
std::string answer_text(std::string text) {
    return logging::mask_secrets(text);
}

// Compares text only: a missing, null or numeric status matches nothing, and the callers then fall
// through to their last, general error.
bool status_is(const Json& result, ResponseStatus status) {
    auto it = result.find("status");
    return it != result.end() && it->is_string() && it->get<std::string>() == value(status);
}

// The entries of "errors" joined with ", "; a text joins its characters and an object its member
// names, as the service's other clients read them.
std::string join_errors(const Json& result, const std::optional<std::string>& when_missing) {
    auto it = result.find("errors");
    // The fallback stands in only for an absent member. An empty list is present and gives an
    // empty text.
    if (it == result.end())
        return when_missing.value_or("");
    std::vector<std::string> entries;
    if (it->is_array()) {
        for (const Json& entry : *it) {
            if (!entry.is_string())
                throw AnswerFormatError("The answer's \"errors\" holds an entry that is not text.");
            entries.push_back(entry.get<std::string>());
        }
    } else if (it->is_string()) {
        // Splitting by code point keeps a multi-byte character whole. The text "bad" comes out as
        // "b, a, d".
        for (char32_t c : text::to_u32(it->get<std::string>()))
            entries.push_back(text::to_utf8(std::u32string(1, c)));
    } else if (it->is_object()) {
        for (const auto& [key, unused] : it->items())
            entries.push_back(key);
    } else {
        // Numbers, booleans and null end here; null is not treated as a missing member.
        throw AnswerFormatError("The answer's \"errors\" is not a list.");
    }
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i)
            joined += ", ";
        joined += entries[i];
    }
    return joined;
}

// The fallback is used only when the member is absent; a member that is present but null still
// goes through value_text.
std::string member_text_or(const Json& result, const char* name, const std::string& fallback) {
    auto it = result.find(name);
    return it == result.end() ? fallback : value_text(*it);
}

// True for null, false, zero, an empty text and an empty list or object. parse_expiry reads all of
// these as "no expiry", so a numeric 0 does not mean the start of 1970.
bool is_false_like(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return true;
    case Json::value_t::boolean:
        return !value.get<bool>();
    case Json::value_t::string:
        return value.get<std::string>().empty();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return value.get<double>() == 0.0;
    case Json::value_t::array:
    case Json::value_t::object:
        return value.empty();
    default:
        return false;
    }
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table directly, so m must already be known to lie between 1 and 12.
int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    // Moves day zero to 0000-03-01. With years that begin in March, the leap day is the last day
    // of its year and needs no special case in the month arithmetic.
    z += 719468;
    // An era is 400 years, or 146097 days. Integer division rounds toward zero, so a negative z is
    // lowered first to round down: -1 gives era -1, not 0.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    // Year of the era, 0 to 399, with the leap days taken out before dividing by 365. For
    // 1970-01-01, z is 719468, era 4, doe 135080 and yoe 369, which makes the March-based year
    // 1969.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. In the same example doy is 306 and mp is 10, which gives day
    // 1 of month 1.
    unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year:
    // 1969 becomes 1970 in the example.
    y = static_cast<int>(year + (m <= 2));
}

TokenExpiry from_epoch_seconds(double seconds) {
    // A moment before 1970 or after the year 9999 is no expiry the service means.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 253402300800.0)
        throw AnswerFormatError("The expiry time " + value_text(Json(seconds)) + " is out of range.");
    // Rounding to whole microseconds happens before the split, so a fraction that rounds up
    // carries into the seconds. The range check keeps the product below about 2.6e17, which fits
    // in 64 bits.
    const double micros_total = std::nearbyint(seconds * 1e6);
    auto total = static_cast<std::int64_t>(micros_total);
    std::int64_t micros = total % 1000000;
    std::int64_t secs = total / 1000000;
    if (micros < 0) {
        micros += 1000000;
        secs -= 1;
    }
    // For 90061.25 seconds, secs is 90061 and micros 250000; days is then 1 and rem 3661, giving
    // 1970-01-02 01:01:01.250000.
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    TokenExpiry expiry;
    civil_from_days(days, expiry.time.year, expiry.time.month, expiry.time.day);
    expiry.time.hour = static_cast<int>(rem / 3600);
    expiry.time.minute = static_cast<int>(rem % 3600 / 60);
    expiry.time.second = static_cast<int>(rem % 60);
    expiry.time.microsecond = static_cast<int>(micros);
    // Epoch seconds count in UTC, so the offset is zero.
    expiry.utc_offset_seconds = 0;
    return expiry;
}

[[noreturn]] void bad_isoformat(const std::string& text) {
    throw std::invalid_argument("Invalid isoformat string: " + text);
}

// Reads exactly count ASCII digits, refusing signs, spaces and a text that ends too early. whole
// is passed along only so that the error quotes the complete value and not the fragment being
// read.
int digits(const std::string& text, std::size_t pos, std::size_t count, const std::string& whole) {
    if (pos + count > text.size())
        bad_isoformat(whole);
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            bad_isoformat(whole);
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "HH[:MM[:SS[.fff|.ffffff]]]" into hour, minute, second, microsecond.
void parse_clock(const std::string& part, const std::string& whole, int (&out)[4], bool offset) {
    // Fields the text leaves out stay zero: "10:30" gives 10, 30, 0, 0.
    out[0] = out[1] = out[2] = out[3] = 0;
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        out[field] = digits(part, pos, 2, whole);
        pos += 2;
        if (pos == part.size())
            break;
        // A colon promises another field, so "10:" fails in the next call of digits instead of
        // passing as "10".
        if (field < 2 && part[pos] == ':') {
            ++pos;
            continue;
        }
        if (field == 2 && part[pos] == '.') {
            // The fraction has either three digits, scaled from milliseconds, or six: ".250" and
            // ".250000" both give 250000.
            std::size_t n = part.size() - pos - 1;
            if (n != 3 && n != 6)
                bad_isoformat(whole);
            out[3] = digits(part, pos + 1, n, whole) * (n == 3 ? 1000 : 1);
            pos = part.size();
            break;
        }
        bad_isoformat(whole);
    }
    // An offset needs minutes as well as hours: "+01:00" passes and "+01" does not, although a
    // clock time may consist of the hour alone.
    if (pos != part.size() || (offset && part.size() < 5))
        bad_isoformat(whole);
}

// Takes a date, or a date with a clock time and an optional UTC offset, and throws
// std::invalid_argument quoting the original text for anything else. Ranges are checked here,
// since parse_clock only checks the form.
TokenExpiry parse_isoformat(const std::string& whole) {
    std::string text = whole;
    // Writes the UTC marker as a numeric offset, so that a single path handles both. The
    // replacement contains no 'Z', so the loop ends.
    for (std::size_t pos; (pos = text.find('Z')) != std::string::npos;)
        text.replace(pos, 1, "+00:00");
    // The length test comes first because it makes reading positions 4 and 7 valid.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        bad_isoformat(whole);
    TokenExpiry expiry;
    expiry.time.year = digits(text, 0, 4, whole);
    expiry.time.month = digits(text, 5, 2, whole);
    expiry.time.day = digits(text, 8, 2, whole);
    // The month must be tested before days_in_month uses it as an index; the short-circuit order
    // of this condition guarantees that.
    if (expiry.time.year < 1 || expiry.time.month < 1 || expiry.time.month > 12 || expiry.time.day < 1 ||
        expiry.time.day > days_in_month(expiry.time.year, expiry.time.month))
        bad_isoformat(whole);
    if (text.size() == 10)
        return expiry;
    if (text.size() < 13)  // a separator and at least "HH"
        bad_isoformat(whole);
    // The character at position 10 is skipped unread, so a "T" and a space work equally as the
    // separator.
    std::string time = text.substr(11);
    // The search covers the time part alone, so the date's own hyphens cannot be taken for the
    // sign of an offset. Without a sign, the clock is the whole remainder.
    std::size_t sign = time.find_first_of("+-");
    std::string clock = time.substr(0, sign);
    int parts[4];
    parse_clock(clock, whole, parts, false);
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        bad_isoformat(whole);
    expiry.time.hour = parts[0];
    expiry.time.minute = parts[1];
    expiry.time.second = parts[2];
    expiry.time.microsecond = parts[3];
    if (sign != std::string::npos) {
        int offset[4];
        parse_clock(time.substr(sign + 1), whole, offset, true);
        if (offset[0] > 23 || offset[1] > 59 || offset[2] > 59)
            bad_isoformat(whole);
        int seconds = offset[0] * 3600 + offset[1] * 60 + offset[2];
        // The sign applies to the complete offset, not just its hours: "-05:30" is -(18000 +
        // 1800), or -19800 seconds.
        expiry.utc_offset_seconds = time[sign] == '-' ? -seconds : seconds;
    }
    return expiry;
}

}  // namespace

// Sorts the value by type: false-like means no expiry, a number is epoch seconds, and the rest is
// read as ISO text. An unusable number or date text ends as AnswerFormatError.
std::optional<TokenExpiry> OrrinvaleApiClient::parse_expiry(const Json& value) {
    if (is_false_like(value))
        return std::nullopt;
    // false has already returned above, so a boolean here is true and counts as one second after
    // the epoch.
    if (value.is_number() || value.is_boolean())
        return from_epoch_seconds(value.is_boolean() ? 1.0 : value.get<double>());
    try {
        return parse_isoformat(value_text(value));
    } catch (const std::invalid_argument& e) {
        // The service's own value: one it cannot have meant is a fault of its answer.
        throw AnswerFormatError(e.what());
    }
}

// Chooses by HTTP status. Only 200 can return normally at once; 401 can still succeed through a
// refreshed token and a repeated call, and every other status throws. Those others store the code
// in last_api_error first, so it can be read once the exception is caught.
ApiResult OrrinvaleApiClient::handle_answer(const std::shared_ptr<http::Response>& response,
                                            const std::string& endpoint, const CallOptions& options,
                                            bool token_retry, const Fields& form) {
    const int code = response->status;
    const std::string code_text = std::to_string(code);
    switch (code) {
    case 401:
        return handle_auth_401(parse_answer_object(response->body), endpoint, options, token_retry, form);
    case 200:
        return process_api_result(parse_answer_object(response->body), response, options.get_response, endpoint,
                                  form);
    case 403:
        set_last_api_error(code_text);
        throw AuthorizationError("Access forbidden (403)");
    case 405:
        set_last_api_error(code_text);
        logger_->error("Invalid HTTP method | {}", code);
        throw MethodNotAllowedError("Invalid HTTP method. Error code " + code_text);
    case 503:
        set_last_api_error(code_text);
        logger_->error("Service Unavailable | {}", code);
        throw ServiceUnavailableError(std::string(maintenanceMessage));
    case 407:
        set_last_api_error(code_text);
        throw ProxyAuthError("Proxy authentication required (HTTP 407)");
    case 429:
        set_last_api_error(code_text);
        logger_->error("Rate limited | {}", code);
        // The service's own message may end up in this exception, so it is masked first.
        throw RateLimitedError(answer_text(read_error_message(*response, "Too many requests. Try again later.")));
    default:
        set_last_api_error(code_text);
        logger_->error("Invalid HTTP request | HTTP Error {}", code);
        throw BadRequestError("Invalid HTTP request. Error code " + code_text);
    }
}

// Judges a 200 answer by its "status" member, because the service also reports failures with HTTP
// 200. Only OK returns; each other status records last_api_error and throws its own exception
// type.
ApiResult OrrinvaleApiClient::process_api_result(const Json& result, const std::shared_ptr<http::Response>& response,
                                                 bool get_response, const std::string& endpoint,
                                                 const Fields& parameters) {
    if (status_is(result, ResponseStatus::OK)) {
        // Cleared before the contract check, which sets its own text again when members are
        // missing. The other order would erase that text.
        set_last_api_error(std::nullopt);
        validate_ok_response_contract(endpoint, parameters, result);
        ApiResult out;
        out.answer = result;
        // The raw response is passed on only when the caller asked for it.
        if (get_response)
            out.response = response;
        return out;
    }
    if (status_is(result, ResponseStatus::INVALID_AUTH_TOKEN)) {
        set_last_api_error(std::string(value(ResponseStatus::INVALID_AUTH_TOKEN)));
        logger_->info("Auth token invalid, resetting authentication");
        // Drops both tokens, so later calls do not go on using a login the service has refused.
        reset_auth();
        throw AuthenticationError("Auth token invalid, re-authorization required");
    }
    if (status_is(result, ResponseStatus::NOT_AUTHORIZED)) {
        set_last_api_error(std::string());
        logger_->error("Authorization failed");
        std::string description = member_text_or(result, "description", "Not authorized");
        // With neither member present, the message is "Not authorized: " with nothing after the
        // colon.
        throw AuthorizationError(answer_text(description + ": " + join_errors(result, std::nullopt)));
    }
    if (status_is(result, ResponseStatus::INVALID_API_KEY)) {
        set_last_api_error(std::string(value(ResponseStatus::INVALID_API_KEY)));
        logger_->error("Invalid API key provided");
        throw InvalidApiKeyError("API key is invalid");
    }
    if (status_is(result, ResponseStatus::BAD_REQUEST)) {
        set_last_api_error(std::string(value(ResponseStatus::BAD_REQUEST)));
        // Masked once, and the same text then serves the log and the exception.
        std::string errors = answer_text(join_errors(result, "Unknown error"));
        logger_->error("Bad request made to API: {}", errors);
        throw BadRequestError("Bad request: " + errors);
    }
    // A missing or null status is reported under the UNKNOWN value, so the error always names
    // something.
    std::string status = answer_text(answer_status(result).value_or(std::string(value(ResponseStatus::UNKNOWN))));
    set_last_api_error(status);
    logger_->error("Unknown API status received: {}", status);
    throw BadRequestError("Unknown API status: " + status);
}

// Checks an OK answer against the required members of its endpoint and action, and names all
// missing ones in a single error instead of stopping at the first.
void OrrinvaleApiClient::validate_ok_response_contract(const std::string& endpoint, const Fields& parameters,
                                                       const Json& result) {
    std::string action;
    if (const FieldValue* field = find_field(parameters, "action"); field && !field->absent()) {
        try {
            // An action that cannot be turned into text leaves the string empty. It then matches
            // no row, because every row names an action, and the answer goes unchecked.
            action = field_text(*field);
        } catch (const std::invalid_argument&) {
        }
    }
    std::vector<std::string_view> missing;
    for (const RequiredFields& entry : OK_RESPONSE_REQUIRED_FIELDS()) {
        if (entry.endpoint != endpoint || entry.action != action)
            continue;
        // Only presence counts: a required member that is null passes.
        for (std::string_view member : entry.members)
            if (!result.contains(member))
                missing.push_back(member);
    }
    if (missing.empty())
        return;
    // An info/toplist answer without its list gives "API contract error: info/toplist missing
    // score_list".
    std::string message = "API contract error: " + endpoint + "/" + action + " missing ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i)
            message += ", ";
        message += missing[i];
    }
    set_last_api_error(message);
    throw ApiContractError(message);
}

// Either repeats the call once with a fresh access token or ends the login and throws. Callers of
// the original request see the repeat's result as if it were the first.
ApiResult OrrinvaleApiClient::handle_auth_401(const Json& result, const std::string& endpoint,
                                              const CallOptions& options, bool token_retry,
                                              const Fields& parameters) {
    std::optional<std::string> status = answer_status(result);
    set_last_api_error(status ? std::optional<std::string>(answer_text(*status)) : std::nullopt);
    // All four conditions are needed. token_retry stops a repeat from refreshing again, and the
    // endpoint test stops a refused refresh from starting another refresh, since
    // refresh_access_token itself calls the service.
    if (status_is(result, ResponseStatus::TOKEN_EXPIRED) && !refresh_token().empty() && !token_retry &&
        endpoint != "refresh") {
        // Throws when no new token could be had, after resetting the login, so the repeat below
        // runs only with a stored new token.
        refresh_access_token();
        // The repeat gets the API key and the new bearer token anew; it waits the default time and
        // goes through the client's proxies, with its reconnection count starting again.
        Fields repeat = parameters;
        erase_field(repeat, "api_key");
        repeat.emplace_back("_token_retry", true);
        CallOptions repeat_options;
        repeat_options.get_response = options.get_response;
        repeat_options.max_attempts = options.max_attempts;
        repeat_options.on_retry_callback = options.on_retry_callback;
        repeat_options.bridge_loop_callback = options.bridge_loop_callback;
        return call_api(endpoint, std::move(repeat), std::move(repeat_options));
    }
    if (status_is(result, ResponseStatus::LOGIN_REQUIRED)) {
        reset_auth();
        throw AuthenticationError("Login required");
    }
    // An expired token also lands here when it may not be refreshed, for example on the repeated
    // call.
    reset_auth();
    throw AuthenticationError(answer_text(member_text_or(result, "description", "Authentication failed")));
}

// Trades the refresh token for a new access token. It returns true or throws, and every failure
// resets the login first, so no half-valid state remains.
bool OrrinvaleApiClient::refresh_access_token() {
    // Works on a copy, so state_mutex_ is not held during the network call.
    std::string token = refresh_token();
    if (token.empty()) {
        reset_auth();
        throw AuthenticationError("Missing refresh token");
    }
    try {
        ApiResult result = call_api("refresh", {{"_skip_refresh", true}, {"omit_product_key", true}, {"refresh_token", token}});
        if (result.answer && status_is(*result.answer, ResponseStatus::OK)) {
            const Json& answer = *result.answer;
            // Anything but a non-empty text would be sent back as "Bearer None" or "Bearer ".
            auto access = answer.find("access_token");
            if (access == answer.end())
                throw AnswerFormatError("The refresh answer has no \"access_token\".");
            if (!access->is_string() || access->get<std::string>().empty())
                throw AnswerFormatError("The refresh answer's \"access_token\" is not a non-empty text.");
            auto expires = answer.find("access_token_expires_at");
            if (expires == answer.end())
                throw AnswerFormatError("The refresh answer has no \"access_token_expires_at\".");
            // The expiry is parsed before anything is stored: a malformed one must not leave a new
            // token beside the old expiry.
            std::optional<TokenExpiry> expiry = parse_expiry(*expires);
            // Token and expiry change under one lock, so no reader sees one updated without the
            // other. store_access_token_locked also relies on this lock.
            std::lock_guard lock(state_mutex_);
            store_access_token_locked(access->get<std::string>());
            access_token_expires_at_ = expiry;
            return true;
        }
    } catch (...) {
        // The lock taken in the try block is released before this handler runs, which matters
        // because reset_auth takes the same mutex.
        reset_auth();
        throw;
    }
    // Reached when the call returned without an OK answer.
    reset_auth();
    throw AuthenticationError("Refresh failed");
}

}  // namespace pagewell::service
