/*
 * Keeps the client's shared state (keys, tokens, cookies, service addresses and the HTTP session)
 * and hands out copies or shared pointers under a lock. state_mutex_ guards most of it,
 * session_mutex_ the session and proxy_lock_ the proxies; a method that needs two of them takes
 * one after the other, never both at once. Methods ending in _locked expect the caller to hold
 * state_mutex_. Tokens and keys are stored together with a registration that lets the log mask
 * them.
 */
#include "service/client.h"

#include "logging/logging.h"
#include "service/environments.h"
#include "service/uuid.h"
#include "text/quote.h"
#include "text/whitespace.h"

namespace pagewell::service {

// Passes the environment on as an option; all other options keep their defaults.
OrrinvaleApiClient::OrrinvaleApiClient(std::string api_key, std::string product_key, std::string product_name,
                                       std::string environment)
    : OrrinvaleApiClient(std::move(api_key), std::move(product_key), std::move(product_name),
                         ClientOptions{.environment = std::move(environment)}) {}

// The secret registrations read the members, not the parameters, which have been moved from by
// then. Members are initialised in declaration order, so each key has to be declared before the
// registrations and copies made from it.
OrrinvaleApiClient::OrrinvaleApiClient(std::string api_key, std::string product_key, std::string product_name,
                                       ClientOptions options)
    : api_key_(std::move(api_key)),
      api_key_secret_(api_key_),
      product_key_(std::move(product_key)),
      product_key_secret_(product_key_),
      product_name_(std::move(product_name)),
      offline_mode_(options.offline_mode),
      debug_(options.debug),
      current_product_key_(product_key_),
      current_product_key_secret_(product_key_),
      client_install_id_(options.client_install_id ? text::strip(*options.client_install_id) : std::string()),
      logger_(logging::get(CLIENT_LOGGER_NAME)) {
    // The HTTP session is made with the first request: constructing a client contacts nothing and
    // cannot fail on the network.
    if (options.debug)
        logger_->set_level(spdlog::level::debug);
    configure_environment(options.environment, options.base_url, options.api_url, options.csrf_cookie_name);
}

OrrinvaleApiClient::~OrrinvaleApiClient() = default;

OrrinvaleApiClient& OrrinvaleApiClient::configure_environment(const std::optional<std::string>& environment,
                                                              const std::optional<std::string>& base_url,
                                                              const std::optional<std::string>& api_url,
                                                              const std::optional<std::string>&) {
    std::string name;
    // An empty name counts as not given. The current environment then stays, or production is used
    // if none has been set yet.
    if (environment && !environment->empty()) {
        name = normalize_environment(environment);
    } else {
        std::lock_guard lock(state_mutex_);
        name = normalize_environment(environment_.empty() ? std::string("production") : environment_);
    }
    std::optional<EnvironmentConfig> config = find_environment(name);
    if (!config) {
        logger_->warn("Unknown environment {}; using production configuration", text::quoted_literal(name));
        name = "production";
        config = find_environment(name);
    }
    std::string base = normalize_url(base_url && !base_url->empty() ? *base_url : config->base_url);
    // An explicit API address wins. Otherwise it follows the base address, including one the
    // caller has overridden.
    std::string api = api_url && !api_url->empty() ? normalize_url(*api_url) : base + "api/";
    // All three values are worked out before the lock is taken, so they change together and an
    // exception above leaves the previous set intact.
    std::lock_guard lock(state_mutex_);
    environment_ = std::move(name);
    base_url_ = std::move(base);
    api_url_ = std::move(api);
    return *this;
}

std::string OrrinvaleApiClient::ensure_client_install_id() {
    std::lock_guard lock(state_mutex_);
    // Testing and creating under one lock gives threads that ask at the same time the same id.
    // Once set, it is kept.
    if (client_install_id_.empty())
        client_install_id_ = uuid_hex(random_uuid());
    return client_install_id_;
}

std::shared_ptr<http::CookieJar> OrrinvaleApiClient::sync_cookies_from_response(const http::Response* response) {
    // Creates the session if there is none yet, so the jar exists even when the response is null
    // or brings no cookies.
    std::shared_ptr<http::Session> current = session();
    if (response && !response->cookies.empty()) {
        try {
            current->cookie_jar()->merge(response->cookies);
        } catch (...) {
            // A cookie that cannot be merged is not worth failing an answer for.
        }
    }
    std::lock_guard lock(state_mutex_);
    // Shares the session's jar rather than copying it, so later changes to the jar show through
    // cookies_ too.
    cookies_ = current->cookie_jar();
    return cookies_;
}

void OrrinvaleApiClient::set_current_product(std::optional<std::string> product_key) {
    // Registered before the key is moved into its member, which would leave nothing to register.
    // Without a key, the registration is made from an empty text.
    logging::SecretRegistration secret(product_key.value_or(""));
    std::lock_guard lock(state_mutex_);
    current_product_key_ = std::move(product_key);
    current_product_key_secret_ = std::move(secret);
}

void OrrinvaleApiClient::store_access_token_locked(std::string token) {
    // Must come before the move, which empties token.
    access_token_secret_ = logging::SecretRegistration(token);
    access_token_ = std::move(token);
}

void OrrinvaleApiClient::store_refresh_token_locked(std::string token) {
    refresh_token_secret_ = logging::SecretRegistration(token);
    refresh_token_ = std::move(token);
}

// Forgets tokens, expiry and cookies. It takes state_mutex_ itself, so it must not be called with
// that lock held.
void OrrinvaleApiClient::reset_auth() {
    {
        std::lock_guard lock(state_mutex_);
        store_access_token_locked(std::string());
        store_refresh_token_locked(std::string());
        access_token_expires_at_.reset();
        // Lets go of the pointer only; the jar itself belongs to the session as well and is
        // emptied below.
        cookies_.reset();
    }
    std::shared_ptr<http::Session> current;
    {
        std::lock_guard lock(session_mutex_);
        // Reads the member instead of calling session(), which would create a session just to
        // clear it.
        current = session_;
    }
    if (current) {
        try {
            current->cookie_jar()->clear();
        } catch (...) {
            // Nothing to keep: the jar is being emptied anyway.
        }
    }
}

// Needs both tokens but ignores the expiry, so an expired access token still counts as
// authenticated.
bool OrrinvaleApiClient::is_authenticated() const {
    std::lock_guard lock(state_mutex_);
    return !access_token_.empty() && !refresh_token_.empty();
}

// Marks the client as destroyed and ends the login; the session object stays until the client
// itself goes.
void OrrinvaleApiClient::destroy() {
    destroyed_ = true;
    reset_auth();
}

std::optional<std::string> OrrinvaleApiClient::current_product_key() const {
    std::lock_guard lock(state_mutex_);
    return current_product_key_;
}

std::string OrrinvaleApiClient::access_token() const {
    std::lock_guard lock(state_mutex_);
    return access_token_;
}

// Leaves the stored expiry as it is; a caller with a new one sets it separately.
void OrrinvaleApiClient::set_access_token(std::string token) {
    std::lock_guard lock(state_mutex_);
    store_access_token_locked(std::move(token));
}

std::string OrrinvaleApiClient::refresh_token() const {
    std::lock_guard lock(state_mutex_);
    return refresh_token_;
}

void OrrinvaleApiClient::set_refresh_token(std::string token) {
    std::lock_guard lock(state_mutex_);
    store_refresh_token_locked(std::move(token));
}

std::optional<TokenExpiry> OrrinvaleApiClient::access_token_expires_at() const {
    std::lock_guard lock(state_mutex_);
    return access_token_expires_at_;
}

void OrrinvaleApiClient::set_access_token_expires_at(std::optional<TokenExpiry> expiry) {
    std::lock_guard lock(state_mutex_);
    access_token_expires_at_ = std::move(expiry);
}

std::string OrrinvaleApiClient::client_install_id() const {
    std::lock_guard lock(state_mutex_);
    return client_install_id_;
}

std::shared_ptr<http::CookieJar> OrrinvaleApiClient::cookies() const {
    std::lock_guard lock(state_mutex_);
    return cookies_;
}

// Creates the session on first use, under the lock, so that concurrent first requests share one
// session and its cookies.
std::shared_ptr<http::Session> OrrinvaleApiClient::session() {
    std::lock_guard lock(session_mutex_);
    if (!session_)
        session_ = std::make_shared<http::Session>();
    return session_;
}

std::optional<std::string> OrrinvaleApiClient::last_api_error() const {
    std::lock_guard lock(state_mutex_);
    return last_api_error_;
}

// Passing nothing clears the error, as an OK answer does.
void OrrinvaleApiClient::set_last_api_error(std::optional<std::string> text) {
    std::lock_guard lock(state_mutex_);
    last_api_error_ = std::move(text);
}

std::string OrrinvaleApiClient::environment() const {
    std::lock_guard lock(state_mutex_);
    return environment_;
}

std::string OrrinvaleApiClient::base_url() const {
    std::lock_guard lock(state_mutex_);
    return base_url_;
}

std::string OrrinvaleApiClient::api_url() const {
    std::lock_guard lock(state_mutex_);
    return api_url_;
}

// Returns a copy, so the caller can read it without holding proxy_lock_.
std::optional<StringMap> OrrinvaleApiClient::proxies() const {
    std::lock_guard lock(proxy_lock_);
    return proxies_;
}

}  // namespace pagewell::service
