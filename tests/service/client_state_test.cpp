// The client object: environments and addresses, install id, login state, destroy. Nothing here
// touches the network.

#include "log_capture.h"
#include "service/client.h"
#include "service/environments.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pagewell::service;

namespace {

// Keys and product name are the same for all clients made here, so a test varies only the options
// it passes. Default options select production.
OrrinvaleApiClient make_client(ClientOptions options = {}) {
    return OrrinvaleApiClient("api-key-for-tests-0000000000000000000000000", "product-key-for-tests", "pagewell",
                              std::move(options));
}

// The expected address comes from the client's own table, normalised as the client does it, so the
// tests hold for whatever address a build configures. The static keeps the returned reference
// valid and is computed once.
const std::string& production_base() {
    static const std::string base = normalize_url(find_environment("production")->base_url);
    return base;
}
const std::string& testing_base() {
    static const std::string base = normalize_url(find_environment("testing")->base_url);
    return base;
}

}  // namespace

TEST(EnvironmentTest, AliasesAndNames) {
    // Blanks are trimmed and letters lowered before the aliases are looked up, so " BETA " becomes
    // "testing". An absent or empty name means production. An unknown one passes through in lower
    // case, and it is left to the client to reject it.
    const std::vector<std::pair<std::optional<std::string>, std::string>> table = {
        {" BETA ", "testing"},       {"PROD", "production"}, {"local", "development"},
        {"dev", "development"},      {"test", "testing"},    {"tester", "testing"},
        {"production", "production"}, {"", "production"},     {std::nullopt, "production"},
        {"Staging", "staging"},
    };
    for (const auto& [given, expected] : table)
        EXPECT_EQ(normalize_environment(given), expected) << given.value_or("<absent>");
}

TEST(EnvironmentTest, ConfiguredAddressesAreHttpsOrLocalAndEndWithSlash) {
    ASSERT_EQ(ENVIRONMENT_CONFIGS().size(), 3u);
    // The order of the table is part of what is tested, not just its contents.
    EXPECT_EQ(ENVIRONMENT_CONFIGS()[0].first, "production");
    EXPECT_EQ(ENVIRONMENT_CONFIGS()[1].first, "testing");
    EXPECT_EQ(ENVIRONMENT_CONFIGS()[2].first, "development");
    EXPECT_EQ(production_base().rfind("https://", 0), 0u) << production_base();
    // A build that names no testing address gets a closed port on this machine.
    EXPECT_TRUE(testing_base().rfind("https://", 0) == 0 || testing_base().rfind("http://127.0.0.1:", 0) == 0)
        << testing_base();
    EXPECT_EQ(find_environment("development")->base_url, "http://127.0.0.1:8000/");
    // The client appends "api/" directly to the base, so a missing slash would run the two
    // together.
    for (const auto& [name, config] : ENVIRONMENT_CONFIGS())
        EXPECT_EQ(config.base_url.back(), '/') << name;
}

TEST(EnvironmentTest, AddressNormalisation) {
    // The third row shows most steps at once: the scheme is lowered, the host keeps its capitals,
    // query and fragment go, and a slash is added. An address without a scheme gets http, even one
    // that has a colon before its port. Credentials stay, while tabs and line breaks inside the
    // text are dropped.
    const std::vector<std::pair<std::optional<std::string>, std::string>> table = {
        {"127.0.0.1:9000", "http://127.0.0.1:9000/"},
        {"  example.test  ", "http://example.test/"},
        {"HTTPS://Host.Example:8443/base?x=1#frag", "https://Host.Example:8443/base/"},
        {"http://host/already/", "http://host/already/"},
        {"http://host", "http://host/"},
        {"http://user:pw@host:1/p", "http://user:pw@host:1/p/"},
        {"http://ho\tst/a\nb", "http://host/ab/"},
        {"", ""},
        {"   ", ""},
        {std::nullopt, ""},
    };
    for (const auto& [given, expected] : table)
        EXPECT_EQ(normalize_url(given), expected) << given.value_or("<absent>");
}

TEST(ClientTest, ConstructionKeepsKeysAndSelectsTheEnvironment) {
    // A plain name can be given in place of the options and then selects the environment.
    OrrinvaleApiClient client("the-api-key", "the-product-key", "pagewell", "testing");
    EXPECT_EQ(client.api_key(), "the-api-key");
    EXPECT_EQ(client.product_key(), "the-product-key");
    // The current product starts as the product of the client and can be changed later on its own.
    EXPECT_EQ(client.current_product_key(), "the-product-key");
    EXPECT_EQ(client.product_name(), "pagewell");
    EXPECT_EQ(client.environment(), "testing");
    EXPECT_EQ(client.base_url(), testing_base());
    EXPECT_EQ(client.api_url(), testing_base() + "api/");
    EXPECT_TRUE(client.access_token().empty());
    EXPECT_TRUE(client.refresh_token().empty());
    EXPECT_FALSE(client.access_token_expires_at());
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_FALSE(client.cookies());
    EXPECT_FALSE(client.proxies());
    EXPECT_TRUE(client.verify_ssl());
    EXPECT_FALSE(client.trust_env());
    EXPECT_FALSE(client.last_api_error());
    EXPECT_FALSE(client.destroyed());
    EXPECT_FALSE(client.offline_mode());
    EXPECT_EQ(client.logger()->name(), "orrinvale_api_client.client");

    OrrinvaleApiClient production("k", "p", "pagewell", "production");
    EXPECT_EQ(production.environment(), "production");
    EXPECT_EQ(production.api_url(), production_base() + "api/");
}

TEST(ClientTest, EnvironmentAtConstruction) {
    EXPECT_EQ(make_client({.environment = " Beta "}).environment(), "testing");
    EXPECT_EQ(make_client({.environment = ""}).environment(), "production");
    EXPECT_EQ(make_client({.environment = std::nullopt}).environment(), "production");
    EXPECT_EQ(make_client({.environment = "local"}).base_url(), "http://127.0.0.1:8000/");
}

// The warning quotes the name after normalisation, 'staging' rather than 'Staging', and the client
// then reports production, so the unknown name does not live on in its state.
TEST(ClientTest, UnknownEnvironmentWarnsAndUsesProduction) {
    pw_test::LogCapture log;
    OrrinvaleApiClient client = make_client({.environment = "Staging"});
    EXPECT_EQ(client.environment(), "production");
    EXPECT_EQ(client.base_url(), production_base());
    EXPECT_EQ(client.api_url(), production_base() + "api/");
    // Comparing the whole list also proves that the warning is given only once.
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"Unknown environment 'staging'; using production configuration"});
    for (const auto& record : log.records())
        EXPECT_EQ(record.logger, "orrinvale_api_client.client");
}

TEST(ClientTest, GivenAddressesReplaceTheEnvironments) {
    OrrinvaleApiClient scheme_less = make_client({.base_url = "localhost:8123"});
    // With only a base given, the API address follows from it.
    EXPECT_EQ(scheme_less.base_url(), "http://localhost:8123/");
    EXPECT_EQ(scheme_less.api_url(), "http://localhost:8123/api/");

    OrrinvaleApiClient own_api = make_client({.api_url = "https://api.example.test/v2?key=1#x"});
    // A given API address is normalised too: the query and the fragment go and a slash is added.
    EXPECT_EQ(own_api.api_url(), "https://api.example.test/v2/");
    EXPECT_EQ(own_api.base_url(), production_base()) << "the base is not derived from the API address";

    // Moving the client again without arguments recomputes both from the table.
    scheme_less.configure_environment();
    // Addresses given at construction are not remembered: without arguments the client returns to
    // production and its configured addresses.
    EXPECT_EQ(scheme_less.environment(), "production");
    EXPECT_EQ(scheme_less.base_url(), production_base());
    EXPECT_EQ(scheme_less.api_url(), production_base() + "api/");

    scheme_less.configure_environment("dev");
    EXPECT_EQ(scheme_less.api_url(), "http://127.0.0.1:8000/api/");

    // A base of blanks is given, not missing: it normalises to nothing.
    OrrinvaleApiClient blank = make_client({.base_url = "   "});
    EXPECT_EQ(blank.base_url(), "");
    // With an empty base only the appended part is left, and production does not step in.
    EXPECT_EQ(blank.api_url(), "api/");
}

TEST(ClientTest, InstallId) {
    OrrinvaleApiClient fresh = make_client();
    // The id is made on demand: reading it creates nothing, and the first ensure call does.
    EXPECT_EQ(fresh.client_install_id(), "");
    std::string id = fresh.ensure_client_install_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    // The id is written without dashes, so the version digit, the 13th of the 32, has index 12.
    EXPECT_EQ(id[12], '4') << "a version-4 UUID";
    EXPECT_EQ(fresh.ensure_client_install_id(), id);
    EXPECT_EQ(fresh.client_install_id(), id);
    EXPECT_NE(make_client().ensure_client_install_id(), id);

    // A given id is trimmed and then used as it is. It need not look like a generated one.
    OrrinvaleApiClient given = make_client({.client_install_id = "  my-install  "});
    EXPECT_EQ(given.client_install_id(), "my-install");
    EXPECT_EQ(given.ensure_client_install_id(), "my-install");

    // Blanks trim to nothing and count as no id, so ensure generates one of 32 digits.
    OrrinvaleApiClient blanks = make_client({.client_install_id = "   "});
    EXPECT_EQ(blanks.client_install_id(), "");
    EXPECT_EQ(blanks.ensure_client_install_id().size(), 32u);
}

TEST(ClientTest, LoginStateResetAndDestroy) {
    OrrinvaleApiClient client = make_client();
    client.set_access_token("access");
    // Being authenticated takes both tokens. Each is tried alone before the two are set together.
    EXPECT_FALSE(client.is_authenticated());
    client.set_access_token("");
    client.set_refresh_token("refresh");
    EXPECT_FALSE(client.is_authenticated());
    client.set_access_token("access");
    EXPECT_TRUE(client.is_authenticated());
    client.set_access_token_expires_at(TokenExpiry{{2030, 1, 1}, 0});

    client.set_current_product("other-product");
    EXPECT_EQ(client.current_product_key(), "other-product");
    // No current product is a valid state. It does not fall back to the product key of the client.
    client.set_current_product(std::nullopt);
    EXPECT_FALSE(client.current_product_key());

    client.destroy();
    // A second destroy must do no harm.
    client.destroy();
    EXPECT_TRUE(client.destroyed());
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_EQ(client.access_token(), "");
    EXPECT_EQ(client.refresh_token(), "");
    EXPECT_FALSE(client.access_token_expires_at());
    EXPECT_FALSE(client.cookies());
    // destroy clears the login but keeps the keys and the environment, which can still be read.
    EXPECT_EQ(client.api_key(), "api-key-for-tests-0000000000000000000000000");
    EXPECT_EQ(client.environment(), "production");
}

TEST(ClientTest, DebugLeavesTheSharedLoggerAtDebugLevel) {
    pw_test::LogCapture log;  // restores the level afterwards
    auto logger = pagewell::logging::get(CLIENT_LOGGER_NAME);
    // Sets a known level first, so that the change made by the debug client can be seen.
    logger->set_level(spdlog::level::info);
    OrrinvaleApiClient quiet = make_client();
    EXPECT_EQ(logger->level(), spdlog::level::info);
    OrrinvaleApiClient loud = make_client({.debug = true});
    EXPECT_TRUE(loud.debug());
    EXPECT_EQ(logger->level(), spdlog::level::debug);
    // Clients share the logger by name, and one without debug does not lower the level again, so
    // the order of the three clients matters here.
    OrrinvaleApiClient later = make_client();
    EXPECT_EQ(later.logger()->level(), spdlog::level::debug);
}
