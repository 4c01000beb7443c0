// A service that echoes every request back, in every answer the client logs or turns into an
// error: no key, token or password reaches the log file, an error's text or the last error, at
// the debug level or the usual one.

#include "logging/logging.h"
#include "service_test_support.h"
#include "support/temp_dir.h"

#include "platform/platform.h"
#include "service/form.h"

#include <gtest/gtest.h>

using namespace pagewell::service;
using nlohmann::json;
using pw_test::Reply;

namespace {

const std::string kPassword = "p@ss w\xC3\xB6rd&=1/\"x";  // ö
const std::string kAccessToken = "ACCESS-TOKEN-0123456789abcdef";
const std::string kNewAccessToken = "ACCESS-TOKEN-2-fedcba98765432";
const std::string kRefreshToken = "REFRESH-TOKEN-0123456789abcdef";

// Everything a request carried that a careless client would repeat.
json echo_of(const pw_test::RecordedRequest& r) {
    json values = json::object();
    std::string decoded;
    for (const auto& [name, value] : r.form()) {
        values[name] = value;
        decoded += value + " ";
    }
    return {{"body", r.body},
            {"decoded", decoded},
            {"authorization", r.header("Authorization").value_or("")},
            {"values", values}};
}

// The answers that the client logs or turns into errors, each echoing the request.
void echo_everywhere(pw_test::FakeService& service) {
    auto on = [&](const std::string& endpoint, std::function<Reply(const json&)> answer) {
        service.on("/api/" + endpoint + "/", [answer](const pw_test::RecordedRequest& r) { return answer(echo_of(r)); });
    };
    on("bad", [](const json& e) {
        return Reply::json({{"status", "ERR_BAD_REQUEST"},
                            {"errors", {e["body"], e["decoded"], e["authorization"], e["values"].dump()}}});
    });
    on("unknown", [](const json& e) {
        return Reply::json({{"status", e["body"].get<std::string>() + " " + e["decoded"].get<std::string>() +
                                           e["authorization"].get<std::string>()}});
    });
    on("not-authorized", [](const json& e) {
        return Reply::json({{"status", "ERR_NOT_AUTHORIZED"}, {"description", e["decoded"]}, {"errors", {e["body"]}}});
    });
    on("refused", [](const json& e) {
        return Reply::json({{"status", e["decoded"]}, {"description", e["body"].get<std::string>() + " " +
                                                                          e["authorization"].get<std::string>()}},
                           401);
    });
    on("limited", [](const json& e) { return Reply::json({{"errors", {e["decoded"]}}}, 429); });
    on("ok", [](const json& e) { return Reply::json({{"status", "OK"}, {"echo", e}}); });
    on("not-json", [](const json& e) { return Reply::text(200, e.dump() + " " + e["decoded"].get<std::string>()); });
    // An expired token: the refresh is echoed back as a bad request, the repeat as well.
    service.on("/api/expired/", std::vector<Reply>{Reply::json({{"status", "token_expired"}}, 401),
                                                   Reply::json({{"status", "token_expired"}}, 401)});
    on("refresh", [](const json& e) {
        if (e["values"].value("refresh_token", "") == kRefreshToken && e["authorization"] == "Bearer " + kAccessToken)
            return Reply::json({{"status", "OK"}, {"access_token", kNewAccessToken}, {"access_token_expires_at", 0}});
        return Reply::json({{"status", "ERR_BAD_REQUEST"}, {"errors", {e.dump()}}});
    });
}

std::string json_escaped(const std::string& text) {
    std::string quoted = json(text).dump();
    return quoted.substr(1, quoted.size() - 2);
}

class EchoingServiceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        pagewell::platform::set_current_thread_name("MainThread");
        pagewell::logging::setup_logging(log_path, false);
    }
    void TearDown() override { pagewell::logging::setup_logging(dir / "after.log", false); }

    pw_test::TempDir dir;
    std::filesystem::path log_path = dir / "pagewell-test.log";
};

}  // namespace

TEST_P(EchoingServiceTest, NoSecretReachesTheLogFileAnErrorOrTheLastError) {
    const bool debug = GetParam();
    pw_test::FakeService service;
    echo_everywhere(service);
    auto client = pw_test::client_for(service.base_url(), debug);
    client->set_access_token(kAccessToken);
    client->set_refresh_token(kRefreshToken);

    // What callers keep and show of each failure, logged afterwards on the root logger as the
    // updater logs the last error.
    std::string shown;
    auto call = [&](const std::string& endpoint) {
        pw_test::Outcome outcome = pw_test::outcome_of([&] {
            client->call_api(endpoint, {{"username", "someone"}, {"password", kPassword}, {"refresh_token", kRefreshToken}});
        });
        std::string last = client->last_api_error().value_or("");
        pagewell::logging::root()->error("{} failed: {}: {} (last error: {})", endpoint, outcome.error_class,
                                         outcome.message, last);
        shown += outcome.message + "\n" + last + "\n";
        client->set_access_token(kAccessToken);
        client->set_refresh_token(kRefreshToken);
    };
    for (const char* endpoint : {"bad", "unknown", "not-authorized", "refused", "limited", "ok", "not-json", "expired"})
        call(endpoint);
    EXPECT_EQ(service.requests_to("/api/refresh/").size(), 1u);

    std::string log = pw_test::read_file(log_path);
    // The failures were logged: the test would prove nothing against an empty log.
    for (const char* expected : {"Bad request made to API: ", "Unknown API status received: ", "Authorization failed",
                                 "Rate limited | 429", "bad failed: BadRequestError", "expired failed: "})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in\n" << log;
    EXPECT_EQ(log.find("Response: ") != std::string::npos, debug) << log;

    const std::vector<std::string> secrets = {
        pw_test::kApiKey,        pw_test::kProductKey, kPassword,    quote_plus(kPassword),
        json_escaped(kPassword), kAccessToken,         kRefreshToken, kNewAccessToken,
    };
    for (const std::string& secret : secrets) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log:\n" << log;
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in an error or the last error:\n" << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(AtDebugAndInfoLevel, EchoingServiceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Debug" : "Info"; });
