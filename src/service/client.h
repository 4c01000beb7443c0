#pragma once

// The client of the maker's web service. One object holds the keys, the environment and its
// addresses, the login, the install id, the proxies and one pooled HTTP session; every service call
// goes through call_api, which sends the request from a thread of its own while the caller waits.
//
// The object is shared by the GUI thread, the update-check thread, the download thread and the
// request threads, so its state sits behind locks; request threads never touch the object itself.

#include "logging/secret_masking.h"
#include "service/errors.h"
#include "service/form.h"
#include "service/http_session.h"
#include "service/json_text.h"
#include "service/ready_event.h"
#include "service/response_status.h"
#include "text/datetime.h"

#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::service {

inline constexpr const char* PACKAGE_VERSION = "1.0.0";
inline constexpr const char* CLIENT_LOGGER_NAME = "orrinvale_api_client.client";
inline constexpr const char* REQUEST_THREAD_NAME = "OrrinvaleAPIClientRequestThread";

// Named fields that steer a call and are never sent.
inline constexpr std::array<std::string_view, 7> CONTROL_FIELDS = {
    "attempts", "maxAttempts", "_skip_refresh", "_token_retry", "proxies", "timeout", "omit_product_key",
};

// An expiry time as the service gave it: in UTC for a number of seconds, in the text's own zone for
// an ISO-8601 text with an offset, and without zone for one without.
struct TokenExpiry {
    text::DateTime time;
    std::optional<int> utc_offset_seconds;

    bool operator==(const TokenExpiry&) const = default;
};

struct ClientOptions {
    std::optional<std::string> environment = std::string("production");
    bool offline_mode = false;
    bool debug = false;
    std::optional<std::string> base_url = std::nullopt;
    std::optional<std::string> api_url = std::nullopt;
    std::optional<std::string> csrf_cookie_name = std::nullopt;  // accepted, without effect
    std::optional<std::string> client_install_id = std::nullopt;
};

// What a call gives: the answer object, with the HTTP response when it was asked for. A call that
// was dropped (offline or destroyed client) has no answer and tests false.
struct ApiResult {
    std::optional<Json> answer;
    std::shared_ptr<const http::Response> response;

    explicit operator bool() const { return answer.has_value(); }
};

using RetryCallback = std::function<void(int attempt, int maximum)>;
// Called on the waiting thread about every 5 ms while a request is under way; a callback that
// needs arguments binds them.
using WaitCallback = std::function<void()>;

struct CallOptions {
    bool get_response = false;
    int max_attempts = 5;
    RetryCallback on_retry_callback = nullptr;
    WaitCallback bridge_loop_callback = nullptr;
};

// Pairs (endpoint, action) whose "OK" answers must carry members, with those members in order.
struct RequiredFields {
    std::string_view endpoint;
    std::string_view action;
    std::vector<std::string_view> members;
};
const std::vector<RequiredFields>& OK_RESPONSE_REQUIRED_FIELDS();

class OrrinvaleApiClient {
public:
    OrrinvaleApiClient(std::string api_key, std::string product_key, std::string product_name,
                       ClientOptions options = {});
    OrrinvaleApiClient(std::string api_key, std::string product_key, std::string product_name,
                       std::string environment);
    ~OrrinvaleApiClient();
    OrrinvaleApiClient(const OrrinvaleApiClient&) = delete;
    OrrinvaleApiClient& operator=(const OrrinvaleApiClient&) = delete;

    // --- Object and environment -----------------------------------------------------------------

    // Moves the client to another environment or address; login, cookies, proxies, session and
    // install id stay. An empty environment keeps the current one.
    OrrinvaleApiClient& configure_environment(const std::optional<std::string>& environment = std::nullopt,
                                              const std::optional<std::string>& base_url = std::nullopt,
                                              const std::optional<std::string>& api_url = std::nullopt,
                                              const std::optional<std::string>& csrf_cookie_name = std::nullopt);
    // The install id, made (32 lower-case hex digits of a random UUID) when it is still empty.
    std::string ensure_client_install_id();
    // Merges the answer's cookies into the session's jar (errors ignored) and gives the jar.
    std::shared_ptr<http::CookieJar> sync_cookies_from_response(const http::Response* response = nullptr);
    void set_current_product(std::optional<std::string> product_key);
    // Forgets the login: tokens, expiry and cookies.
    void reset_auth();
    bool is_authenticated() const;
    void destroy();

    // --- Requests ---------------------------------------------------------------------------------

    // Sends one service request (see the header comment). Raises the client's errors, or
    // AnswerFormatError for a body that is not a JSON object.
    ApiResult call_api(const std::string& endpoint, Fields named_fields = {}, CallOptions options = {});
    // Waits for the event in 5 ms steps, calling the callback after each step that found it unset.
    void bridge_api_call_response(ReadyEvent& response_ready, const WaitCallback& callback);
    // The first entry of the answer's "errors" list, else the default.
    static std::string read_error_message(const http::Response& response, const std::string& default_text);

    // Renews the access token with the refresh token; on any failure the login is reset and the
    // error passed on.
    bool refresh_access_token();
    // Reads an expiry: absent for nothing, a number of seconds since the epoch (UTC), or an ISO-8601
    // text. Throws AnswerFormatError for a value it cannot read: a text that is no date-time, or a
    // number that is no moment from 1970 to the year 9999 (negative, too large, not a number).
    static std::optional<TokenExpiry> parse_expiry(const Json& value);

    // --- Login ------------------------------------------------------------------------------------

    // Logs in and keeps the tokens and the expiry of an "OK" answer. Gives (true, answer), or
    // (false, nothing) for an offline or destroyed client. Errors are logged ("Authorization
    // failed") and passed on; what was stored before a defective member of the answer stays.
    // Without a product key of its own it sends the key given at construction.
    std::pair<bool, std::optional<Json>> authorize(const std::string& username, const std::string& password,
                                                   const std::optional<std::string>& product_key = std::nullopt,
                                                   bool includeRealtime = false,
                                                   RetryCallback on_retry_callback = nullptr);
    // Both end the login on the service and forget it here whatever happens; true when the
    // service confirmed. Failures are logged, never raised. close_session sends nothing and gives
    // true when no refresh token is held.
    bool logout();
    bool close_session(double timeout = 2, int max_attempts = 0);

    // --- Service operations ---------------------------------------------------------------------
    // Each gives the service's whole "OK" answer, or nothing: offline or destroyed (not logged), or
    // after a failure, which is logged once at error level and leaves its reason in last_api_error.
    // A product key that is absent or empty falls back as noted.

    // Falls back to current_product_key; whatever fields the answer holds, it is returned.
    std::optional<Json> check_update(const std::optional<std::string>& product_key = std::nullopt);
    // Falls back to current_product_key; `include` and `exclude` are sent only when not empty.
    std::optional<Json> get_product_info(const std::optional<std::string>& product_key = std::nullopt,
                                         const std::optional<std::string>& include = std::nullopt,
                                         const std::optional<std::string>& exclude = std::nullopt);
    // Falls back to the key given at construction.
    std::optional<Json> get_product_list(const std::optional<std::string>& product_key = std::nullopt,
                                         bool active = true, bool visible = false);
    std::optional<Json> get_account_info();
    // The further fields follow the score in their order. Named like a control field or a parameter
    // of call_api, a field steers the call and is not sent; "endpoint", "action" or "score" fails
    // the call.
    std::optional<Json> submit_score(FieldValue score, Fields further_fields = {});
    std::optional<Json> get_top_scores();
    std::optional<Json> get_achievements(bool by_product = true);

    // --- Fields -----------------------------------------------------------------------------------

    const std::string& api_key() const { return api_key_; }
    const std::string& product_key() const { return product_key_; }
    const std::string& product_name() const { return product_name_; }
    bool offline_mode() const { return offline_mode_; }
    void set_offline_mode(bool offline) { offline_mode_ = offline; }
    bool debug() const { return debug_; }
    std::optional<std::string> current_product_key() const;
    std::string access_token() const;
    void set_access_token(std::string token);
    std::string refresh_token() const;
    void set_refresh_token(std::string token);
    std::optional<TokenExpiry> access_token_expires_at() const;
    void set_access_token_expires_at(std::optional<TokenExpiry> expiry);
    std::string client_install_id() const;
    // Absent until the first answer's cookies were merged; then the session's own jar.
    std::shared_ptr<http::CookieJar> cookies() const;
    // The one HTTP session, made when first needed.
    std::shared_ptr<http::Session> session();
    bool verify_ssl() const { return verify_ssl_; }
    void set_verify_ssl(bool verify) { verify_ssl_ = verify; }
    bool trust_env() const { return false; }
    std::optional<std::string> last_api_error() const;
    bool destroyed() const { return destroyed_; }
    const std::shared_ptr<spdlog::logger>& logger() const { return logger_; }
    std::string environment() const;
    std::string base_url() const;
    std::string api_url() const;
    // A copy of the configured proxies, taken under the proxy lock.
    std::optional<StringMap> proxies() const;

    // --- Proxies (proxies.cpp) ----------------------------------------------------------------------

    // One proxy URL for "http" and "https" requests, or a map from target scheme to proxy URL. It
    // replaces the configured proxies and is merged into the session's own map, where an entry for
    // another scheme set earlier stays in force until unset_proxy. Raises ProxyConfigurationError
    // for a setting it refuses, changing nothing.
    void set_proxy(const FieldValue& proxies);
    // Back to no proxies at all: requests and downloads go direct.
    void unset_proxy();

private:
    struct Controls;

    ApiResult handle_answer(const std::shared_ptr<http::Response>& response, const std::string& endpoint,
                            const CallOptions& options, bool token_retry, const Fields& form);
    ApiResult process_api_result(const Json& result, const std::shared_ptr<http::Response>& response,
                                 bool get_response, const std::string& endpoint, const Fields& parameters);
    void validate_ok_response_contract(const std::string& endpoint, const Fields& parameters, const Json& result);
    ApiResult handle_auth_401(const Json& result, const std::string& endpoint, const CallOptions& options,
                              bool token_retry, const Fields& parameters);
    void set_last_api_error(std::optional<std::string> text);
    void log_response_body(const http::Response& response);
    // The failure text with the description of the error being handled; never throws.
    void log_failure(std::string_view text) noexcept;
    std::optional<Json> run_operation(std::string_view failure_text, const std::function<ApiResult()>& call);
    void store_access_token_locked(std::string token);
    void store_refresh_token_locked(std::string token);

    // Every secret the client holds stays masked in the log while it is held (secret_masking.h).
    const std::string api_key_;
    const logging::SecretRegistration api_key_secret_;
    const std::string product_key_;
    const logging::SecretRegistration product_key_secret_;
    const std::string product_name_;
    std::atomic<bool> offline_mode_;
    std::atomic<bool> debug_;

    mutable std::mutex state_mutex_;  // everything below up to the session
    std::optional<std::string> current_product_key_;
    logging::SecretRegistration current_product_key_secret_;
    std::string access_token_;
    logging::SecretRegistration access_token_secret_;
    std::string refresh_token_;
    logging::SecretRegistration refresh_token_secret_;
    std::optional<TokenExpiry> access_token_expires_at_;
    std::string client_install_id_;
    std::shared_ptr<http::CookieJar> cookies_;
    std::optional<std::string> last_api_error_;
    std::string environment_;
    std::string base_url_;
    std::string api_url_;

    mutable std::mutex session_mutex_;
    std::shared_ptr<http::Session> session_;

    mutable std::mutex proxy_lock_;
    std::optional<StringMap> proxies_;

    std::atomic<bool> verify_ssl_{true};
    std::atomic<bool> destroyed_{false};
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace pagewell::service
