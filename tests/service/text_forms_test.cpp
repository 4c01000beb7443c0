// Texts the client makes: form values, answer values in messages, and masked log texts.

#include "service/form.h"
#include "service/http_session.h"
#include "service/json_text.h"
#include "service/log_masking.h"

#include <gtest/gtest.h>

using namespace pagewell::service;

TEST(FormTextTest, NumbersAsPythonWritesThem) {
    const std::vector<std::pair<double, std::string>> table = {
        {1.5, "1.5"},         {2.0, "2.0"},         {0.0, "0.0"},        {-0.0, "-0.0"},
        {0.1, "0.1"},         {1e16, "1e+16"},      {1e15, "1000000000000000.0"},
        {0.0001, "0.0001"},   {0.00001, "1e-05"},   {123.456, "123.456"}, {-2.5e-7, "-2.5e-07"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const auto& [number, text] : table)
        EXPECT_EQ(python_float_text(number), text);
    EXPECT_EQ(field_text(FieldValue(7)), "7");
    EXPECT_EQ(field_text(FieldValue(true)), "True");
}

TEST(FormTextTest, AnswerValuesInMessages) {
    using nlohmann::ordered_json;
    EXPECT_EQ(value_text(ordered_json("text")), "text");
    EXPECT_EQ(value_text(ordered_json(nullptr)), "None");
    EXPECT_EQ(value_text(ordered_json(false)), "False");
    EXPECT_EQ(value_text(ordered_json(12)), "12");
    EXPECT_EQ(value_text(ordered_json(2.0)), "2.0");
    EXPECT_EQ(value_text(ordered_json::parse(R"(["a", 1, {"k": null}])")), "['a', 1, {'k': None}]");
}

TEST(LogMaskingTest, UrlCredentialsAndSecrets) {
    EXPECT_EQ(http::mask_url_credentials("proxy http://user:pw@127.0.0.1:3128/x failed"),
              "proxy http://***@127.0.0.1:3128/x failed");
    EXPECT_EQ(http::mask_url_credentials("no credentials in http://host/a@b"), "no credentials in http://host/a@b");
    EXPECT_EQ(redact("key ABCD-1234 and ABCD-1234, short x", {"ABCD-1234", "x", ""}), "key *** and ***, short x");
}

TEST(LogMaskingTest, BodiesForTheLog) {
    EXPECT_EQ(body_for_log(R"({"status": "OK", "access_token": "t1", "list": [{"refresh_token": "t2"}]})"),
              R"({"status":"OK","access_token":"***","list":[{"refresh_token":"***"}]})");
    // Not JSON: secret members and form fields are still masked.
    EXPECT_EQ(body_for_log(R"(oops {"access_token": "t\"1", "a": 1} refresh_token=t2&x=1)"),
              R"(oops {"access_token": "***", "a": 1} refresh_token=***&x=1)");
    EXPECT_EQ(body_for_log("caf\xE9"), "caf\xEF\xBF\xBD");
}
