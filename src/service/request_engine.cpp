// The request engine: one service call, from its form fields to the HTTP answer, with the request
// thread, the wait and the reconnections after lost connections.

#include "service/client.h"

#include "logging/logging.h"
#include "service/error_details.h"
#include "service/proxies.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace pagewell::service {

namespace {

constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr auto kWaitStep = std::chrono::milliseconds(5);

// An error of the request thread, as plain values: the caller raises it afresh on its own thread,
// so no exception object is shared between the two.
struct WorkerFailure {
    bool transport = false;
    http::FailureKind kind = http::FailureKind::Other;
    bool headers_received = false;
    std::string message;
    std::string details;
};

// Any other error of the request thread, raised again on the calling thread.
class RequestThreadError : public std::runtime_error {
public:
    RequestThreadError(const std::string& message, std::string details)
        : std::runtime_error(message), details_(std::move(details)) {}
    const std::string& details() const { return details_; }

private:
    std::string details_;
};

// One attempt's response box, shared by the waiting caller and the request thread; whichever
// lets go last frees it, so a thread still running at exit owns everything it touches.
struct Attempt {
    ReadyEvent ready;
    std::shared_ptr<http::Response> response;
    std::optional<WorkerFailure> failure;
};

bool is_lost_connection(http::FailureKind kind) {
    switch (kind) {
    case http::FailureKind::ConnectFailed:
    case http::FailureKind::ConnectTimeout:
    case http::FailureKind::ReadTimeout:
    case http::FailureKind::ConnectionBroken:
    case http::FailureKind::Tls:
        return true;
    default:
        return false;
    }
}

// Per-call proxies: none for an absent or empty value.
StringMap per_call_proxies(const FieldValue* value) {
    if (!value || !field_truthy(*value))
        return {};
    return read_proxy_setting(*value, PER_CALL_PROXY_FORMAT_REFUSAL);
}

// The values of the form's secret fields (a password, a refresh token), for as long as the call
// and its answer handling run.
std::vector<logging::SecretRegistration> register_form_secrets(const Fields& form) {
    std::vector<logging::SecretRegistration> secrets;
    for (const auto& [name, value] : form)
        if (logging::is_secret_name(name))
            if (const auto* text = std::get_if<std::string>(&value.get()))
                secrets.emplace_back(*text);
    return secrets;
}

}  // namespace

// The values that steer a call, taken out of its named fields.
struct OrrinvaleApiClient::Controls {
    int attempts = 0;
    std::optional<int> max_attempts_override;
    bool skip_refresh = false;
    bool token_retry = false;
    std::optional<FieldValue> proxies;
    std::optional<FieldValue> timeout;
    bool omit_product_key = false;

    static Controls take(Fields& fields) {
        Controls c;
        Fields rest;
        rest.reserve(fields.size());
        for (auto& [name, value] : fields) {
            if (name == "attempts")
                c.attempts = static_cast<int>(field_number(value).value_or(0));
            else if (name == "maxAttempts")
                c.max_attempts_override = static_cast<int>(field_number(value).value_or(0));
            else if (name == "_skip_refresh")
                c.skip_refresh = field_truthy(value);
            else if (name == "_token_retry")
                c.token_retry = field_truthy(value);
            else if (name == "proxies")
                c.proxies = value;
            else if (name == "timeout")
                c.timeout = value;
            else if (name == "omit_product_key")
                c.omit_product_key = field_truthy(value);
            else
                rest.emplace_back(std::move(name), std::move(value));
        }
        fields = std::move(rest);
        return c;
    }

    // The named fields of a reconnection: this call's form, then the controls it carries over.
    Fields for_reconnection(const Fields& form, int count) const {
        Fields next = form;
        next.emplace_back("attempts", count);
        next.emplace_back("_skip_refresh", skip_refresh);
        next.emplace_back("_token_retry", token_retry);
        next.emplace_back("omit_product_key", omit_product_key);
        if (timeout)
            next.emplace_back("timeout", *timeout);
        if (proxies)
            next.emplace_back("proxies", *proxies);
        return next;
    }
};

void OrrinvaleApiClient::bridge_api_call_response(ReadyEvent& response_ready, const WaitCallback& callback) {
    while (!response_ready.wait_for(kWaitStep)) {
        if (!callback)
            continue;
        try {
            callback();
        } catch (...) {
            // The request is still under way and may well succeed: keep waiting.
            logger_->error("API wait callback failed\n{}", describe_current_exception());
        }
    }
}

std::string OrrinvaleApiClient::read_error_message(const http::Response& response, const std::string& default_text) {
    try {
        Json answer = parse_answer(response.body);
        if (answer.is_object()) {
            auto errors = answer.find("errors");
            if (errors != answer.end() && errors->is_array() && !errors->empty())
                return value_text((*errors)[0]);
        }
    } catch (...) {
        // Any body we cannot read gives the default.
    }
    return default_text;
}

ApiResult OrrinvaleApiClient::call_api(const std::string& endpoint, Fields named_fields, CallOptions options) {
    // Each turn of the loop is one attempt; a lost connection starts the next with the form fields
    // this one built.
    while (true) {
        if (offline_mode_)
            return ApiResult{};

        Controls controls = Controls::take(named_fields);
        Fields form = std::move(named_fields);
        double timeout_seconds = kDefaultTimeoutSeconds;
        if (controls.timeout)
            if (auto seconds = field_number(*controls.timeout))
                timeout_seconds = *seconds;

        set_field(form, "api_key", api_key_);
        if (!controls.omit_product_key && !find_field(form, "product_key"))
            form.emplace_back("product_key", current_product_key());
        if (!find_field(form, "client_install_id"))
            form.emplace_back("client_install_id", ensure_client_install_id());

        http::Request request;
        {
            std::string base = base_url();
            request.headers.emplace_back("referer", base.empty() ? std::string() : base.substr(0, base.size() - 1));
            std::string token = access_token();
            if (!token.empty())
                request.headers.emplace_back("Authorization", "Bearer " + token);
            request.url = api_url() + endpoint + "/";
        }
        request.timeouts = http::Timeouts::both(timeout_seconds);
        request.verify_tls = verify_ssl_;

        // Held through the answer handling below, whose log lines may echo them.
        std::vector<logging::SecretRegistration> call_secrets = register_form_secrets(form);
        // One copy of the client's proxies serves the call, so a change made while it runs does not
        // reach it.
        const std::optional<StringMap> configured = proxies();
        if (configured)
            register_proxy_credentials(*configured, call_secrets);
        StringMap call_proxies;
        std::shared_ptr<http::Response> response;
        try {
            logger_->info("Calling API endpoint: {}", endpoint);
            call_proxies = per_call_proxies(controls.proxies ? &*controls.proxies : nullptr);
            register_proxy_credentials(call_proxies, call_secrets);
            // Proxies given to this call take precedence over the client's.
            if (!call_proxies.empty())
                request.proxies = call_proxies;
            else if (configured)
                request.proxies = *configured;
            request.body = encode_form(form);

            auto attempt = std::make_shared<Attempt>();
            std::shared_ptr<http::Session> http_session = session();
            std::thread worker([attempt, http_session, request]() {
                logging::run_thread_body(REQUEST_THREAD_NAME, [&] {
                    struct SetWhenDone {
                        Attempt& a;
                        ~SetWhenDone() { a.ready.set(); }
                    } done{*attempt};
                    try {
                        attempt->response = std::make_shared<http::Response>(http_session->post(request));
                    } catch (const http::TransportError& e) {
                        attempt->failure = WorkerFailure{true, e.kind(), e.headers_received(), e.what(),
                                                         describe_current_exception()};
                    } catch (const std::exception& e) {
                        attempt->failure =
                            WorkerFailure{false, http::FailureKind::Other, false, e.what(), describe_current_exception()};
                    } catch (...) {
                        attempt->failure =
                            WorkerFailure{false, http::FailureKind::Other, false, "unknown error", "unknown error"};
                    }
                });
            });
            // Joined, not detached: the caller waits for the answer anyway, and with mingw-w64's
            // thread library a detached thread, started while others start and end, now and then
            // never gets to report back (seen under wine, a few times in ten thousand), which would
            // leave the wait below without an end.
            struct JoinWhenDone {
                std::thread& thread;
                ~JoinWhenDone() { thread.join(); }
            } join_worker{worker};

            bridge_api_call_response(attempt->ready, options.bridge_loop_callback);
            if (const auto& failure = attempt->failure) {
                if (failure->transport)
                    throw http::TransportError(failure->kind, failure->headers_received, failure->message);
                throw RequestThreadError(failure->message, failure->details);
            }
            response = attempt->response;

            logger_->info("API call to {} completed with HTTP status {}", endpoint, response->status);
            if (destroyed_)
                return ApiResult{};
            sync_cookies_from_response(response.get());
            if (debug_)
                log_response_body(*response);
        } catch (const http::TransportError& e) {
            // The text is kept and shown as well as logged.
            std::string message = logging::mask_secrets(e.what());
            if (e.kind() == http::FailureKind::Proxy) {
                set_last_api_error(message);
                throw ProxyConfigurationError("Proxy error: " + message);
            }
            if (is_lost_connection(e.kind())) {
                int count = controls.attempts;
                int maximum = controls.max_attempts_override.value_or(options.max_attempts);
                if (maximum > 0 && count < maximum) {
                    ++count;
                    logger_->info("Retrying connection to server. Attempt {} of {}... Error message: {}", count,
                                  maximum, message);
                    if (options.on_retry_callback)
                        options.on_retry_callback(count, maximum);
                    named_fields = controls.for_reconnection(form, count);
                    options.max_attempts = maximum;
                    continue;
                }
                if (maximum > 0) {
                    set_last_api_error("Max tries exceeded");
                    throw MaxRetriesExceededError("Exceeded maximum reconnection attempts (" +
                                                  std::to_string(maximum) + ")");
                }
                set_last_api_error(message);
                throw ConnectionError("Connection to API failed: " + message);
            }
            set_last_api_error(message);
            logger_->error("Calling the online API encountered an error\n{}", describe_current_exception());
            if (e.kind() == http::FailureKind::MalformedAddress)
                throw ConnectionError("Invalid URL or proxy configuration: " + message);
            throw ConnectionError("API call error: " + message);
        } catch (const std::exception& e) {
            std::string message = logging::mask_secrets(e.what());
            set_last_api_error(message);
            const auto* from_thread = dynamic_cast<const RequestThreadError*>(&e);
            logger_->error("Calling the online API encountered an error\n{}",
                           from_thread ? from_thread->details() : describe_current_exception());
            throw ConnectionError("API call error: " + message);
        } catch (...) {
            set_last_api_error("unknown error");
            logger_->error("Calling the online API encountered an error\nunknown error");
            throw ConnectionError("API call error: unknown error");
        }

        return handle_answer(response, endpoint, options, controls.token_retry, form);
    }
}

void OrrinvaleApiClient::log_response_body(const http::Response& response) {
    // Only the log line is at stake here: whatever fails, the answer goes on to be handled. The
    // logger masks what the body holds of secrets.
    try {
        logger_->debug("Response: {} (Status: {})", sanitize_utf8(response.body), response.status);
    } catch (...) {
    }
}

}  // namespace pagewell::service
