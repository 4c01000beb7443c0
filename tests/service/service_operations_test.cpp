// The service operations against the fake service: endpoint and form fields of each, submit_score's
// further fields, and what a failure, a thin "OK" answer and offline mode give.

#include "log_capture.h"
#include "service_test_support.h"

#include <gtest/gtest.h>

using namespace pagewell::service;
using namespace std::chrono_literals;
using pw_test::FakeService;
using pw_test::Reply;

namespace {

using nlohmann::json;
using Form = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kCurrent = "CURRENT-PRODUCT-KEY-0123456789";

// An "OK" answer holding every member that some operation requires.
Reply full_answer() {
    return Reply::json({{"status", "OK"},
                        {"info", json::object()},
                        {"products", json::array()},
                        {"score_list", json::array()},
                        {"achievements", json::array()},
                        {"new_achievements", json::array()},
                        {"awarded_credits", 0}});
}

// The request's form with the install id replaced by "<id>".
Form sent_form(const pw_test::RecordedRequest& request) {
    Form form = request.form();
    for (auto& [name, value] : form)
        if (name == "client_install_id")
            value = "<id>";
    return form;
}

using Operation = std::function<std::optional<Json>(OrrinvaleApiClient&)>;

// Every operation with its defaults and its failure text.
const std::vector<std::pair<Operation, std::string>>& every_operation() {
    static const std::vector<std::pair<Operation, std::string>> operations = {
        {[](OrrinvaleApiClient& c) { return c.check_update(); }, "Update check failed"},
        {[](OrrinvaleApiClient& c) { return c.get_product_info(); }, "Get product info failed"},
        {[](OrrinvaleApiClient& c) { return c.get_product_list(); }, "Get product list failed"},
        {[](OrrinvaleApiClient& c) { return c.get_account_info(); }, "Get account info failed"},
        {[](OrrinvaleApiClient& c) { return c.submit_score(10); }, "Submit score failed"},
        {[](OrrinvaleApiClient& c) { return c.get_top_scores(); }, "Get top scores failed"},
        {[](OrrinvaleApiClient& c) { return c.get_achievements(); }, "Get achievements failed"},
    };
    return operations;
}

}  // namespace

TEST(ServiceOperationsTest, EndpointAndFormFieldsOfEachOperation) {
    const std::string api_key = pw_test::kApiKey;
    const std::string construction_key = pw_test::kProductKey;
    struct Case {
        const char* what;
        Operation call;
        std::string path;
        Form form;
        bool no_current_product = false;
    };
    const std::vector<Case> cases = {
        {"check_update follows set_current_product", [](auto& c) { return c.check_update(); }, "/api/update/",
         {{"action", "check"}, {"product_key", kCurrent}, {"api_key", api_key}, {"client_install_id", "<id>"}}},
        {"check_update with a key", [](auto& c) { return c.check_update("GIVEN-KEY"); }, "/api/update/",
         {{"action", "check"}, {"product_key", "GIVEN-KEY"}, {"api_key", api_key}, {"client_install_id", "<id>"}}},
        {"check_update with an empty key", [](auto& c) { return c.check_update(""); }, "/api/update/",
         {{"action", "check"}, {"product_key", kCurrent}, {"api_key", api_key}, {"client_install_id", "<id>"}}},
        {"check_update with no key at all", [](auto& c) { return c.check_update(""); }, "/api/update/",
         {{"action", "check"}, {"api_key", api_key}, {"client_install_id", "<id>"}}, true},
        {"get_product_info", [](auto& c) { return c.get_product_info(); }, "/api/info/",
         {{"action", "productinfo"}, {"product_key", kCurrent}, {"api_key", api_key}, {"client_install_id", "<id>"}}},
        {"get_product_info with include only", [](auto& c) { return c.get_product_info(std::nullopt, "name,price", ""); },
         "/api/info/",
         {{"action", "productinfo"},
          {"product_key", kCurrent},
          {"include", "name,price"},
          {"api_key", api_key},
          {"client_install_id", "<id>"}}},
        {"get_product_info with exclude only", [](auto& c) { return c.get_product_info("GIVEN-KEY", "", "price"); },
         "/api/info/",
         {{"action", "productinfo"},
          {"product_key", "GIVEN-KEY"},
          {"exclude", "price"},
          {"api_key", api_key},
          {"client_install_id", "<id>"}}},
        {"get_product_list sends the construction key", [](auto& c) { return c.get_product_list(); }, "/api/info/",
         {{"action", "productlist"},
          {"product_key", construction_key},
          {"active", "True"},
          {"visible", "False"},
          {"api_key", api_key},
          {"client_install_id", "<id>"}}},
        {"get_product_list with flags the other way", [](auto& c) { return c.get_product_list("", false, true); },
         "/api/info/",
         {{"action", "productlist"},
          {"product_key", construction_key},
          {"active", "False"},
          {"visible", "True"},
          {"api_key", api_key},
          {"client_install_id", "<id>"}}},
        {"get_account_info", [](auto& c) { return c.get_account_info(); }, "/api/info/",
         {{"action", "account"}, {"api_key", api_key}, {"product_key", kCurrent}, {"client_install_id", "<id>"}}},
        {"submit_score", [](auto& c) { return c.submit_score(1250); }, "/api/score/",
         {{"action", "submit"},
          {"score", "1250"},
          {"api_key", api_key},
          {"product_key", kCurrent},
          {"client_install_id", "<id>"}}},
        {"get_top_scores", [](auto& c) { return c.get_top_scores(); }, "/api/info/",
         {{"action", "toplist"}, {"api_key", api_key}, {"product_key", kCurrent}, {"client_install_id", "<id>"}}},
        {"get_achievements", [](auto& c) { return c.get_achievements(); }, "/api/info/",
         {{"action", "achievements"},
          {"by_product", "True"},
          {"api_key", api_key},
          {"product_key", kCurrent},
          {"client_install_id", "<id>"}}},
        {"get_achievements of every product", [](auto& c) { return c.get_achievements(false); }, "/api/info/",
         {{"action", "achievements"},
          {"by_product", "False"},
          {"api_key", api_key},
          {"product_key", kCurrent},
          {"client_install_id", "<id>"}}},
    };
    FakeService service;
    service.otherwise([](const pw_test::RecordedRequest&) { return full_answer(); });
    for (const Case& c : cases) {
        auto client = pw_test::client_for(service.base_url());
        client->set_current_product(c.no_current_product ? std::nullopt : std::optional<std::string>(kCurrent));
        std::size_t before = service.requests().size();
        std::optional<Json> answer = c.call(*client);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ((*answer)["status"], "OK") << c.what;
        auto requests = service.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.what;
        EXPECT_EQ(requests.back().path, c.path) << c.what;
        EXPECT_EQ(sent_form(requests.back()), c.form) << c.what;
    }
}

TEST(ServiceOperationsTest, SubmitScoreFurtherFields) {
    pw_test::LogCapture log;
    FakeService service;
    service.on("/api/score/", full_answer());
    auto client = pw_test::client_for(service.base_url());

    // Sent in their order after the score; product key and install id as given, the API key the
    // client's in the caller's place; controls and call_api's parameters steer and are not sent.
    std::optional<Json> answer = client->submit_score(
        99, {{"level", "3"},
             {"product_key", "GIVEN-KEY"},
             {"api_key", "caller-key"},
             {"client_install_id", "my-install"},
             {"_skip_refresh", true},
             {"attempts", 0},
             {"get_response", true},
             {"on_retry_callback", "not callable"},
             {"flag", false}});
    ASSERT_TRUE(answer);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].form(), (Form{{"action", "submit"},
                                        {"score", "99"},
                                        {"level", "3"},
                                        {"product_key", "GIVEN-KEY"},
                                        {"api_key", pw_test::kApiKey},
                                        {"client_install_id", "my-install"},
                                        {"flag", "False"}}));

    // A field named like the call's own endpoint, action or score fails the call before anything is sent.
    for (const char* name : {"endpoint", "action", "score"}) {
        std::size_t logged = log.count_starting_with("Submit score failed\n");
        EXPECT_FALSE(client->submit_score(1, {{name, "x"}})) << name;
        EXPECT_EQ(log.count_starting_with("Submit score failed\n"), logged + 1) << name;
    }
    EXPECT_EQ(service.requests().size(), 1u);

    // "timeout" and "maxAttempts" are the call's: one attempt, given up after about a second
    // although the service would answer after four.
    service.on("/api/score/", [](const pw_test::RecordedRequest&) {
        Reply slow = full_answer();
        slow.delay_before_headers = 4s;
        return slow;
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->submit_score(5, {{"timeout", 1}, {"maxAttempts", 0}}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms);
    requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].form_names(),
              (std::vector<std::string>{"action", "score", "api_key", "product_key", "client_install_id"}));
    EXPECT_EQ(log.count_starting_with("Submit score failed\nConnectionError: Connection to API failed: "), 1u)
        << log.all_text();
}

TEST(ServiceOperationsTest, AThinOkAnswer) {
    pw_test::LogCapture log;
    FakeService service;
    service.otherwise([](const pw_test::RecordedRequest&) { return Reply::json({{"status", "OK"}}); });
    auto client = pw_test::client_for(service.base_url());

    std::optional<Json> update = client->check_update();
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, Json({{"status", "OK"}}));

    EXPECT_FALSE(client->get_top_scores());
    EXPECT_EQ(client->last_api_error(), "API contract error: info/toplist missing score_list");
    auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u) << log.all_text();
    EXPECT_EQ(errors[0],
              "Get top scores failed\nApiContractError: API contract error: info/toplist missing score_list");
}

TEST(ServiceOperationsTest, AFailureGivesNothingAndOneLineOfItsOwn) {
    pw_test::LogCapture log;
    FakeService service;
    // The engine writes no line of its own for a refused request.
    service.otherwise([](const pw_test::RecordedRequest&) { return Reply::json(json::object(), 403); });
    auto client = pw_test::client_for(service.base_url());
    for (const auto& [call, failure] : every_operation()) {
        std::size_t before = log.messages(spdlog::level::err).size();
        EXPECT_FALSE(call(*client)) << failure;
        auto errors = log.messages(spdlog::level::err);
        ASSERT_EQ(errors.size(), before + 1) << log.all_text();
        EXPECT_EQ(errors.back(), failure + "\nAuthorizationError: Access forbidden (403)");
        EXPECT_EQ(client->last_api_error(), "403") << failure;
    }
}

TEST(ServiceOperationsTest, OfflineSendsNothingAndLogsNothing) {
    FakeService service;
    service.otherwise([](const pw_test::RecordedRequest&) { return Reply::json(json::object(), 503); });
    auto client = pw_test::client_for(service.base_url());
    EXPECT_FALSE(client->get_account_info());
    ASSERT_EQ(client->last_api_error(), "503");
    std::size_t sent = service.requests().size();

    pw_test::LogCapture log;
    client->set_offline_mode(true);
    for (const auto& [call, failure] : every_operation())
        EXPECT_FALSE(call(*client)) << failure;
    EXPECT_EQ(service.requests().size(), sent);
    EXPECT_TRUE(log.records().empty()) << log.all_text();
    EXPECT_EQ(client->last_api_error(), "503");
}
