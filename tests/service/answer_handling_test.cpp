// Answer handling against the fake service: HTTP statuses and answer statuses to errors, the
// required members of "OK" answers, the token refresh, and what the debug log shows of answers.

#include "log_capture.h"
#include "service_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pagewell::service;
using namespace std::chrono_literals;
using pw_test::FakeService;
using pw_test::Outcome;
using pw_test::Reply;
using pw_test::outcome_of;

namespace {

using Names = std::vector<std::string>;
using nlohmann::json;

// Takes the members by value, so adding the status changes only this copy. A "status" passed in
// extra is overwritten.
Reply ok(json extra = json::object()) {
    extra["status"] = "OK";
    return Reply::json(extra);
}

}  // namespace

// Runs a table of replies through one service and one client. Each case makes the same call twice:
// the first settles the last error, the second is compared with the table. The client is shared,
// so the tokens are set anew for each case, while the last error carries over from one case to the
// next.
TEST(AnswerHandlingTest, StatusesToErrors) {
    // last_error distinguishes two kinds of nothing: nullopt means that no last error is set,
    // while an empty string means that one is set and has no text, as after ERR_NOT_AUTHORIZED.
    struct Case {
        Reply reply;
        Outcome outcome;
        std::optional<std::string> last_error;
        std::string error_log;  // empty: nothing at error level
    };
    // Marks the rows whose last error must stay as it was. The loop does not compare this text: it
    // recognises those rows by AnswerFormatError and compares with the value read before the
    // second call.
    const std::string unchanged = "<unchanged>";
    // The HTTP status is judged before the body, so 404 and even 201 fail although the body says
    // "OK". With 200 the status text decides and must match exactly: "ok" is unknown, and
    // "token_expired" starts no refresh there. A refused authorization joins description and
    // errors with ": ", so "Nope" with a and b gives "Nope: a, b", and without errors the
    // separator remains at the end. For 429 the first entry of errors is the message, with a fixed
    // text when there is none.
    const std::vector<Case> cases = {
        {Reply::json(json::object(), 403), {"AuthorizationError", "Access forbidden (403)"}, "403", ""},
        {Reply::json(json::object(), 405), {"MethodNotAllowedError", "Invalid HTTP method. Error code 405"}, "405",
         "Invalid HTTP method | 405"},
        {Reply::json(json::object(), 503),
         {"ServiceUnavailableError", "Orrinvale is currently undergoing maintenance. Please try again later."},
         "503",
         "Service Unavailable | 503"},
        {Reply::json(json::object(), 407), {"ProxyAuthError", "Proxy authentication required (HTTP 407)"}, "407", ""},
        {Reply::json({{"errors", {"Too many logins", "second"}}}, 429), {"RateLimitedError", "Too many logins"}, "429",
         "Rate limited | 429"},
        {Reply::json({{"errors", json::array()}}, 429), {"RateLimitedError", "Too many requests. Try again later."},
         "429", "Rate limited | 429"},
        {Reply::text(429, "<html>slow down</html>"), {"RateLimitedError", "Too many requests. Try again later."},
         "429", "Rate limited | 429"},
        {Reply::json({{"status", "OK"}}, 404), {"BadRequestError", "Invalid HTTP request. Error code 404"}, "404",
         "Invalid HTTP request | HTTP Error 404"},
        {Reply::json({{"status", "OK"}}, 201), {"BadRequestError", "Invalid HTTP request. Error code 201"}, "201",
         "Invalid HTTP request | HTTP Error 201"},
        {Reply::json(json::object(), 500), {"BadRequestError", "Invalid HTTP request. Error code 500"}, "500",
         "Invalid HTTP request | HTTP Error 500"},
        {Reply::json({{"status", "OK"}}), {"none", ""}, std::nullopt, ""},
        {Reply::json({{"status", "ERR_INVALID_AUTH_TOKEN"}}),
         {"AuthenticationError", "Auth token invalid, re-authorization required"},
         "ERR_INVALID_AUTH_TOKEN",
         ""},
        {Reply::json({{"status", "ERR_NOT_AUTHORIZED"}, {"description", "No access to this product"}}),
         {"AuthorizationError", "No access to this product: "}, "", "Authorization failed"},
        {Reply::json({{"status", "ERR_NOT_AUTHORIZED"}}), {"AuthorizationError", "Not authorized: "}, "",
         "Authorization failed"},
        {Reply::json({{"status", "ERR_NOT_AUTHORIZED"}, {"description", "Nope"}, {"errors", {"a", "b"}}}),
         {"AuthorizationError", "Nope: a, b"}, "", "Authorization failed"},
        {Reply::json({{"status", "ERR_INVALID_API_KEY"}}), {"InvalidApiKeyError", "API key is invalid"},
         "ERR_INVALID_API_KEY", "Invalid API key provided"},
        {Reply::json({{"status", "ERR_BAD_REQUEST"}, {"errors", {"score missing", "bad product"}}}),
         {"BadRequestError", "Bad request: score missing, bad product"}, "ERR_BAD_REQUEST",
         "Bad request made to API: score missing, bad product"},
        {Reply::json({{"status", "ERR_BAD_REQUEST"}}), {"BadRequestError", "Bad request: Unknown error"},
         "ERR_BAD_REQUEST", "Bad request made to API: Unknown error"},
        {Reply::json({{"status", "ok"}}), {"BadRequestError", "Unknown API status: ok"}, "ok",
         "Unknown API status received: ok"},
        {Reply::json({{"status", "ERR_NOT_LOGGED_IN"}}), {"BadRequestError", "Unknown API status: ERR_NOT_LOGGED_IN"},
         "ERR_NOT_LOGGED_IN", "Unknown API status received: ERR_NOT_LOGGED_IN"},
        {Reply::json({{"status", "token_expired"}}), {"BadRequestError", "Unknown API status: token_expired"},
         "token_expired", "Unknown API status received: token_expired"},
        {Reply::json({{"info", "x"}}), {"BadRequestError", "Unknown API status: UNKNOWN"}, "UNKNOWN",
         "Unknown API status received: UNKNOWN"},
        {Reply::text(200, "not json"), {"AnswerFormatError", ""}, unchanged, ""},
        {Reply::json(json::array({"OK"})), {"AnswerFormatError", ""}, unchanged, ""},
        {Reply::json({{"status", "login_required"}}, 401), {"AuthenticationError", "Login required"}, "login_required",
         ""},
        {Reply::json({{"description", "Who are you?"}}, 401), {"AuthenticationError", "Who are you?"}, std::nullopt,
         ""},
        {Reply::json(json::object(), 401), {"AuthenticationError", "Authentication failed"}, std::nullopt, ""},
        {Reply::json({{"status", "token_expired"}}, 401), {"AuthenticationError", "Authentication failed"},
         "token_expired", ""},
    };

    FakeService service;
    auto client = pw_test::client_for(service.base_url());
    for (const Case& c : cases) {
        // Registering a path again replaces its earlier reply, which lets all the cases use the
        // same endpoint.
        service.on("/api/update/", c.reply);
        // A login that must survive unless the status resets it (tokens look like tokens: the log and
        // the errors mask them wherever they appear).
        client->set_access_token("access-token-0f3a9c");
        // Without a refresh token a 401 with "token_expired" is reported at once. With one, the
        // client would first ask the refresh endpoint, for which this test has registered no
        // reply.
        client->set_refresh_token(c.reply.status == 401 ? "" : "refresh-token-7b21e4");
        pw_test::LogCapture log;
        outcome_of([&] { client->call_api("update", {{"action", "check"}}); });  // leaves a known last error
        std::optional<std::string> previous = client->last_api_error();
        // In the cases that reset the login, the first call has already dropped the access token,
        // so this one goes out without it and must still end in the same error.
        Outcome outcome = outcome_of([&] { client->call_api("update", {{"action", "check"}}); });
        std::string label = std::to_string(c.reply.status) + " " + c.reply.body;
        // These rows expect an empty message only as a filler. The class and the untouched last
        // error are what counts, as the wording of a parse error is left open.
        if (c.outcome.error_class == "AnswerFormatError") {
            EXPECT_EQ(outcome.error_class, "AnswerFormatError") << label;
            EXPECT_EQ(client->last_api_error(), previous) << label;
        } else {
            EXPECT_EQ(outcome, c.outcome) << label;
            EXPECT_EQ(client->last_api_error(), c.last_error) << label;
        }
        std::vector<std::string> errors = log.messages(spdlog::level::err);
        // The capture covers both calls, so a case that logs once per call leaves two records: 405
        // gives two, 403 gives none. The count also catches a second error line for the same
        // fault.
        std::size_t per_call = c.error_log.empty() ? 0 : 1;
        EXPECT_EQ(errors.size(), 2 * per_call) << label;
        if (per_call) {
            EXPECT_EQ(errors.back(), c.error_log) << label;
        }
        // Only two things may end the login here: HTTP 401, and ERR_INVALID_AUTH_TOKEN, recognised
        // by the start of its message. After the others, such as 403 or 503, the access token must
        // still be there.
        bool resets = c.reply.status == 401 || c.outcome.message.rfind("Auth token invalid", 0) == 0;
        EXPECT_EQ(client->access_token().empty(), resets) << label;
    }
}

// An "OK" answer is also checked for the members that its endpoint and action promise. The error
// names endpoint, action and the missing member, which makes the three replies here enough to tell
// the rules apart.
TEST(AnswerHandlingTest, RequiredMembersOfOkAnswers) {
    FakeService service;
    // One of the expected members is present, so the error must name the one that is absent.
    service.on("/api/score/", ok({{"new_achievements", json::array()}}));
    service.on("/api/update/", ok());
    service.on("/api/info/", ok({{"products", json::array()}}));
    auto client = pw_test::client_for(service.base_url());

    Outcome missing = outcome_of([&] { client->call_api("score", {{"action", "submit"}, {"score", 10}}); });
    EXPECT_EQ(missing, (Outcome{"ApiContractError", "API contract error: score/submit missing awarded_credits"}));
    // A broken contract leaves the whole message as the last error, not the status, which was
    // "OK".
    EXPECT_EQ(client->last_api_error(), "API contract error: score/submit missing awarded_credits");

    // This action requires nothing beyond the status, so a bare "OK" is a good answer and is
    // handed back as it came.
    ApiResult update = client->call_api("update", {{"action", "check"}});
    ASSERT_TRUE(update);
    EXPECT_EQ(*update.answer, json({{"status", "OK"}}));
    EXPECT_FALSE(client->last_api_error()) << "an OK answer clears the last error";

    Outcome list = outcome_of([&] { client->call_api("info", {{"action", "productinfo"}}); });
    EXPECT_EQ(list, (Outcome{"ApiContractError", "API contract error: info/productinfo missing info"}));
    // The same reply that failed for productinfo passes for productlist, so the requirement
    // depends on the action and not on the endpoint alone.
    EXPECT_TRUE(client->call_api("info", {{"action", "productlist"}}));
}

// A single call_api makes three requests: the update that is refused, the refresh, and the update
// again with the new token. The caller sees only the last answer.
TEST(AnswerHandlingTest, ExpiredTokenIsRefreshedOnceAndTheCallRepeated) {
    FakeService service;
    // A list of replies is served in order, one per request, so the first update gets the 401 and
    // the repeat gets the good answer.
    service.on("/api/update/", std::vector<Reply>{Reply::json({{"status", "token_expired"}}, 401),
                                                  ok({{"info", {{"main_app_last_version", "2.0"}}}})});
    // The answer also offers a refresh token, to show that the client keeps the one it has.
    service.on("/api/refresh/", ok({{"access_token", "new-access"}, {"access_token_expires_at", 60},
                                    {"refresh_token", "ignored-refresh"}}));
    auto client = pw_test::client_for(service.base_url());
    client->set_access_token("old-access");
    client->set_refresh_token("the-refresh");

    ApiResult result = client->call_api("update", {{"action", "check"}, {"product_key", "the-product"}});
    ASSERT_TRUE(result);
    EXPECT_EQ((*result.answer)["info"]["main_app_last_version"], "2.0");
    // The refused first request must leave no trace once the repeat has succeeded.
    EXPECT_FALSE(client->last_api_error());
    EXPECT_EQ(client->access_token(), "new-access");
    EXPECT_EQ(client->refresh_token(), "the-refresh") << "the refresh token is not replaced";
    // A number counts seconds from the start of 1970 in UTC: 60 gives 00:01:00 on 1 January with
    // an offset of 0.
    EXPECT_EQ(client->access_token_expires_at(), (TokenExpiry{{1970, 1, 1, 0, 1, 0}, 0}));

    auto refreshes = service.requests_to("/api/refresh/");
    ASSERT_EQ(refreshes.size(), 1u);
    // The names are compared as a list, so their order in the form counts as well as their
    // presence.
    EXPECT_EQ(refreshes[0].form_names(), (Names{"refresh_token", "api_key", "client_install_id"}));
    EXPECT_EQ(refreshes[0].form_value("refresh_token"), "the-refresh");
    // The refresh request still carries the expired access token in its header. The refresh token
    // travels in the form.
    EXPECT_EQ(refreshes[0].header("Authorization"), "Bearer old-access");

    auto updates = service.requests_to("/api/update/");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].header("Authorization"), "Bearer old-access");
    EXPECT_EQ(updates[1].header("Authorization"), "Bearer new-access");
    // The repeat carries the first request's fields with the API key set anew at the end.
    EXPECT_EQ(updates[1].form_names(), (Names{"action", "product_key", "client_install_id", "api_key"}));
    EXPECT_EQ(updates[1].form_value("product_key"), "the-product");
    // The install id must be the same in both requests, so the repeat may not draw a new one.
    EXPECT_EQ(updates[1].form_value("client_install_id"), updates[0].form_value("client_install_id"));
}

// A single reply, unlike a list, serves every request to its path, so the repeat is told
// "token_expired" as well. The client must then give up: one refresh and two updates, rather than
// an endless round of both.
TEST(AnswerHandlingTest, ARepeatIsNotRefreshedAgain) {
    FakeService service;
    service.on("/api/update/", Reply::json({{"status", "token_expired"}, {"description", "Still expired"}}, 401));
    service.on("/api/refresh/", ok({{"access_token", "new-access"}, {"access_token_expires_at", "2030-01-01T00:00:00Z"}}));
    auto client = pw_test::client_for(service.base_url());
    client->set_access_token("old-access");
    client->set_refresh_token("the-refresh");

    EXPECT_EQ(outcome_of([&] { client->call_api("update"); }), (Outcome{"AuthenticationError", "Still expired"}));
    EXPECT_EQ(service.requests_to("/api/refresh/").size(), 1u);
    EXPECT_EQ(service.requests_to("/api/update/").size(), 2u);
    // The refresh itself succeeded, yet the refused repeat drops the login again, the new token
    // included.
    EXPECT_FALSE(client->is_authenticated());
    EXPECT_EQ(client->last_api_error(), "token_expired");
}

// Whatever goes wrong in the refresh, the error of the refresh reaches the caller, both tokens are
// cleared and the original call is not sent again.
TEST(AnswerHandlingTest, AFailedRefreshResetsTheLogin) {
    FakeService service;
    service.on("/api/update/", Reply::json({{"status", "token_expired"}}, 401));
    service.on("/api/refresh/", std::vector<Reply>{Reply::json({{"status", "login_required"}}, 401),
                                                   ok({{"access_token", "new-access"}}),
                                                   ok({{"access_token", "x"}, {"access_token_expires_at", "soon"}})});
    auto client = pw_test::client_for(service.base_url());
    // Each failure clears the tokens, so every attempt has to log in again. Without a refresh
    // token the next call would not reach the refresh endpoint.
    auto login = [&] {
        client->set_access_token("old-access");
        client->set_refresh_token("the-refresh");
    };

    login();
    // The message comes from the answer to the refresh, "login_required", and not from the
    // "token_expired" that started it.
    EXPECT_EQ(outcome_of([&] { client->call_api("update"); }), (Outcome{"AuthenticationError", "Login required"}));
    EXPECT_FALSE(client->is_authenticated());
    EXPECT_EQ(client->refresh_token(), "");
    EXPECT_EQ(service.requests_to("/api/update/").size(), 1u) << "no repeat after a failed refresh";

    login();  // an answer without the expiry
    EXPECT_EQ(outcome_of([&] { client->call_api("update"); }).error_class, "AnswerFormatError");
    EXPECT_FALSE(client->is_authenticated());

    // An expiry that cannot be read, or a number that is no moment, is a fault of the answer.
    for (const json& expiry : {json("soon"), json(1e300), json(-60), json(1e20)}) {
        SCOPED_TRACE(expiry.dump());
        // Replaces the refresh replies registered before, so each round meets exactly one kind of
        // expiry beside a usable token.
        service.on("/api/refresh/", ok({{"access_token", "x"}, {"access_token_expires_at", expiry}}));
        login();
        EXPECT_EQ(outcome_of([&] { client->call_api("update"); }).error_class, "AnswerFormatError");
        EXPECT_FALSE(client->is_authenticated());
    }
    // Two refreshes before the loop and four within it make six. Registering a new reply does not
    // clear the recorded requests.
    EXPECT_EQ(service.requests_to("/api/refresh/").size(), 6u);
}

// "Bearer None" must never be sent: a token that is not a non-empty text fails the refresh like a
// missing one.
TEST(AnswerHandlingTest, ARefreshAnswerWhoseTokenIsNoTextIsRefusedLikeAMissingOne) {
    // The expiry is a readable moment, the start of 2100 in UTC, so the token is the only thing
    // wrong with the answer.
    json missing = {{"status", "OK"}, {"access_token_expires_at", 4102444800}};
    std::vector<json> answers = {missing};
    // With the answer that lacks the token this makes seven: null, an empty text, a number, a
    // boolean, an array and an object are all to be treated alike.
    for (const json& token : {json(nullptr), json(""), json(12), json(true), json::array({"t"}), json::object()}) {
        json answer = missing;
        answer["access_token"] = token;
        answers.push_back(answer);
    }
    for (const json& answer : answers) {
        // A new service and client for each answer start the request counts at zero and keep the
        // login of one round out of the next.
        FakeService service;
        // The second reply would make a repeated update succeed, so a client that went on after
        // the bad refresh would show no error and fail the check below.
        service.on("/api/update/", std::vector<Reply>{Reply::json({{"status", "token_expired"}}, 401), ok()});
        service.on("/api/refresh/", Reply::json(answer));
        auto client = pw_test::client_for(service.base_url());
        client->set_access_token("access-token-0f3a9c");
        client->set_refresh_token("refresh-token-7b21e4");

        EXPECT_EQ(outcome_of([&] { client->call_api("update"); }).error_class, "AnswerFormatError") << answer.dump();
        EXPECT_FALSE(client->is_authenticated()) << answer.dump();
        EXPECT_EQ(client->access_token(), "") << answer.dump();
        EXPECT_EQ(service.requests_to("/api/update/").size(), 1u) << answer.dump() << ": no repeat";
    }
}

// Calls the refresh directly in the two situations where it cannot be sent. Both raise an
// authentication error, with different messages, and both clear the login.
TEST(AnswerHandlingTest, RefreshWithoutTokenOrOffline) {
    FakeService service;
    auto client = pw_test::client_for(service.base_url());
    client->set_access_token("access");
    EXPECT_EQ(outcome_of([&] { client->refresh_access_token(); }),
              (Outcome{"AuthenticationError", "Missing refresh token"}));
    EXPECT_EQ(client->access_token(), "");

    client->set_access_token("access");
    client->set_refresh_token("refresh");
    client->set_offline_mode(true);
    EXPECT_EQ(outcome_of([&] { client->refresh_access_token(); }), (Outcome{"AuthenticationError", "Refresh failed"}));
    EXPECT_FALSE(client->is_authenticated());
    // Covers both halves, since they share the service: neither the missing token nor the offline
    // mode may cause a request.
    EXPECT_TRUE(service.requests().empty());
}

// Numbers are seconds since 1970 and get the offset 0. Texts keep their own clock time, with the
// offset in seconds beside it, or nullopt when the text names no zone.
TEST(AnswerHandlingTest, ExpiryTimes) {
    using E = TokenExpiry;
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry(60), (E{{1970, 1, 1, 0, 1, 0}, 0}));
    // The fraction becomes microseconds: 1.5 is one second and 500000.
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry(1.5), (E{{1970, 1, 1, 0, 0, 1, 500000}, 0}));
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry(1893456000), (E{{2030, 1, 1}, 0}));
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry("2030-01-01T00:00:00Z"), (E{{2030, 1, 1}, 0}));
    // The time is not moved to UTC: 12:30:45.123 stays as written, and +02:00 is kept as 7200
    // seconds.
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry("2030-06-15T12:30:45.123+02:00"),
              (E{{2030, 6, 15, 12, 30, 45, 123000}, 7200}));
    // A blank may stand in place of the T, and the seconds may be left out.
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry("2030-06-15 08:00"), (E{{2030, 6, 15, 8, 0}, std::nullopt}));
    EXPECT_EQ(OrrinvaleApiClient::parse_expiry("2030-06-15"), (E{{2030, 6, 15}, std::nullopt}));
    // These empty values mean that there is no expiry, which is a result and not an error. Zero
    // belongs here, so it does not stand for the start of 1970.
    for (const json& nothing : {json(0), json(""), json(nullptr), json(false), json(0.0)})
        EXPECT_FALSE(OrrinvaleApiClient::parse_expiry(nothing)) << nothing.dump();
    // Values that are present but name no moment must throw: a 30 February, hour 25, text after
    // the offset, numbers out of range or below zero, and NaN. The label of the NaN case reads
    // "null", as the JSON library writes it so.
    for (const json& bad : {json("tomorrow"), json("2030-02-30T00:00:00"), json("2030-01-01T25:00:00"),
                            json("2030-01-01T10:00:00+0200x"), json(1e20), json(1e300), json(-1),
                            json(std::nan(""))})
        EXPECT_THROW(OrrinvaleApiClient::parse_expiry(bad), AnswerFormatError) << bad.dump();
}

TEST(AnswerHandlingTest, TokensAreMaskedInTheDebugLogAtAnyDepth) {
    FakeService service;
    // Every token here starts with "TOKEN-", so one search of the log finds any that slipped
    // through. The deepest one lies in an object within an array, beside a harmless member that
    // must stay readable.
    service.on("/api/authorize/",
               ok({{"access_token", "TOKEN-ACCESS-1"},
                   {"refresh_token", "TOKEN-REFRESH-1"},
                   {"data", {{"items", json::array({{{"access_token", "TOKEN-DEEP"}, {"name", "kept"}}})}}}}));
    auto client = pw_test::client_for(service.base_url(), true);
    pw_test::LogCapture log;
    ApiResult result = client->call_api("authorize");
    ASSERT_TRUE(result);
    // Masking has to work on a copy: the caller needs the real token.
    EXPECT_EQ((*result.answer)["access_token"], "TOKEN-ACCESS-1") << "the answer itself is untouched";

    auto debug = log.messages(spdlog::level::debug);
    ASSERT_EQ(debug.size(), 1u);
    // rfind with position 0 looks only at the start of the text, so this tests for a prefix.
    EXPECT_EQ(debug[0].rfind("Response: ", 0), 0u);
    EXPECT_NE(debug[0].find("(Status: 200)"), std::string::npos);
    EXPECT_NE(debug[0].find("kept"), std::string::npos);
    EXPECT_EQ(log.all_text().find("TOKEN-"), std::string::npos) << log.all_text();
}

TEST(AnswerHandlingTest, AnAnswerThatIsNotUtf8IsLoggedWithReplacementsAndStillGood) {
    FakeService service;
    // The byte E9 announces a longer UTF-8 sequence, but a quote follows it, so the text is not
    // valid UTF-8 although the JSON around it is sound.
    service.on("/api/update/", Reply::text(200, "{\"status\": \"OK\", \"note\": \"caf\xE9\"}", "application/json"));
    auto client = pw_test::client_for(service.base_url(), true);
    pw_test::LogCapture log;
    ApiResult result = client->call_api("update", {{"action", "check"}});
    ASSERT_TRUE(result);
    // The stray byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD. The answer and the log
    // line must both show it.
    EXPECT_EQ((*result.answer)["note"], "caf\xEF\xBF\xBD");
    auto debug = log.messages(spdlog::level::debug);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_NE(debug[0].find("caf\xEF\xBF\xBD"), std::string::npos) << debug[0];
    EXPECT_FALSE(client->last_api_error());
}

TEST(AnswerHandlingTest, DeeplyNestedAnswersAreRefused) {
    FakeService service;
    // The brackets balance, so this is well-formed JSON with an "OK" status and only its depth of
    // 100000 arrays can be the reason for refusal. Code that walks such a value recursively can
    // run out of stack.
    std::string deep = "{\"status\": \"OK\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    service.on("/api/update/", Reply::text(200, deep, "application/json"));
    auto client = pw_test::client_for(service.base_url(), true);
    pw_test::LogCapture log;
    EXPECT_EQ(outcome_of([&] { client->call_api("update"); }).error_class, "AnswerFormatError");
    // The refused answer must still be logged, once, without the logging itself failing on the
    // depth.
    EXPECT_EQ(log.messages(spdlog::level::debug).size(), 1u);
}

// Debug logging through a login, a refresh, reconnections and a proxy with credentials: no key,
// token, password or proxy password reaches the log.
TEST(AnswerHandlingTest, SecretsNeverReachTheLog) {
    // These texts are distinctive, so finding one in the log can only mean that the secret itself
    // was written there.
    const std::string password = "PASSWORD-hunter2";
    const std::string proxy_password = "PROXYPASS-s3cr3t";
    FakeService service;  // the service, and the proxy for the proxied call
    // The answer sends the API key and the password back in a nested object, so masking only what
    // the client sends, or only tokens, would not be enough.
    service.on("/api/authorize/", ok({{"access_token", "TOKEN-ACCESS-1"}, {"refresh_token", "TOKEN-REFRESH-1"},
                                      {"access_token_expires_at", 4102444800},
                                      {"echo", {{"api_key", pw_test::kApiKey}, {"password", password}}}}));
    // The first update is refused to force a refresh, which brings a second access token into
    // play.
    service.on("/api/update/", std::vector<Reply>{Reply::json({{"status", "token_expired"}}, 401), ok()});
    service.on("/api/refresh/", ok({{"access_token", "TOKEN-ACCESS-2"}, {"access_token_expires_at", 4102444800}}));
    // Answers every request that has no reply of its own, here the info call that arrives through
    // the proxy.
    service.otherwise([](const pw_test::RecordedRequest&) { return ok(); });

    auto client = pw_test::client_for(service.base_url(), true);
    pw_test::LogCapture log;

    ApiResult login = client->call_api(
        "authorize", {{"username", "someone"}, {"password", password}, {"product_key", pw_test::kProductKey}},
        {.get_response = true});
    ASSERT_TRUE(login);
    // The test stores the tokens itself, so that the update below goes out with a login that can
    // be refreshed.
    client->set_access_token((*login.answer)["access_token"].get<std::string>());
    client->set_refresh_token((*login.answer)["refresh_token"].get<std::string>());
    ASSERT_TRUE(client->call_api("update", {{"action", "check"}}));
    // Shows that the refresh did take place. Otherwise the search for the second token below would
    // prove nothing.
    EXPECT_EQ(client->access_token(), "TOKEN-ACCESS-2");

    std::string proxy_url = "http://proxyuser:" + proxy_password + "@127.0.0.1:" + std::to_string(service.port());
    ASSERT_TRUE(client->call_api("info", {{"action", "account"}, {"proxies", proxy_url}}));
    // The credentials were really sent to the proxy, so the password had its chance to reach the
    // log. A missing header becomes an empty text, which fails this check.
    EXPECT_EQ(service.requests().back().header("Proxy-Authorization").value_or("").rfind("Basic ", 0), 0u);

    // Nothing answers at this port, so the call takes the path where a proxy fault is reported,
    // and the address at fault contains the password.
    std::string dead_proxy =
        "http://proxyuser:" + proxy_password + "@127.0.0.1:" + std::to_string(pw_test::dead_port());
    EXPECT_EQ(outcome_of([&] { client->call_api("info", {{"proxies", dead_proxy}}); }).error_class,
              "ProxyConfigurationError");

    pw_test::ClosingListener closing;
    client->configure_environment(std::nullopt, closing.base_url());
    // Two attempts allow one retry after a lost connection, which produces the retry line looked
    // for below.
    EXPECT_EQ(outcome_of([&] { client->call_api("update", {{"maxAttempts", 2}}); }).error_class,
              "MaxRetriesExceededError");

    std::string all = log.all_text();
    // These two lines guard the search that follows: an empty log would contain no secret either.
    EXPECT_NE(all.find("Response: "), std::string::npos);
    EXPECT_NE(all.find("Retrying connection to server."), std::string::npos);
    for (const std::string& secret : {std::string(pw_test::kApiKey), std::string(pw_test::kProductKey),
                                      std::string("TOKEN-ACCESS-1"), std::string("TOKEN-ACCESS-2"),
                                      std::string("TOKEN-REFRESH-1"), password, proxy_password})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
}
