/*
 * Tests that secrets are replaced by *** in text and in log records. mask_secrets finds them in
 * two ways: by shape, such as named fields, authorization values and URL credentials, and by
 * value, for strings that a live SecretRegistration has made known. The last test shows that
 * loggers apply both to a record before a sink receives it. Registrations act beyond the object
 * that makes them, so the tests keep them in local scopes.
 */
#include "logging/logging.h"
#include "logging/secret_masking.h"

#include <gtest/gtest.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

namespace pagewell::logging {
namespace {

TEST(SecretMaskingTest, ValuesShapedLikeSecretsAreMasked) {
    // Each pair holds the input and the complete expected output, so separators, quotes and line
    // breaks around a secret must survive. A quoted value keeps its quotes, while a number, list
    // or object is replaced by bare ***, so the result need not be valid JSON. Rows with equal
    // halves guard against masking too much.
    const std::vector<std::pair<std::string, std::string>> table = {
        // Form fields, also inside other text; a name that merely ends like a secret's is kept.
        {"api_key=ABC-1&product_key=DEF&password=p%40ss+w&x=1", "api_key=***&product_key=***&password=***&x=1"},
        {"Bad request: echo password=p%40ss, PASSWORD=x", "Bad request: echo password=***, PASSWORD=***"},
        {"my_password=kept&refresh_token=", "my_password=kept&refresh_token="},
        // JSON members at any depth, escaped quotes inside a value, any kind of value.
        {R"({"status": "OK", "access_token": "t\"1", "list": [{"refresh_token": "t2"}], "n": {"password": 12}})",
         R"({"status": "OK", "access_token": "***", "list": [{"refresh_token": "***"}], "n": {"password": ***}})"},
        {R"({"password": ["a", {"b": "c"}], "next": 1})", R"({"password": ***, "next": 1})"},
        // JSON quoted inside JSON, and the Python literal form of answer values.
        {R"({"echo": "{\"api_key\": \"K-1\", \"x\": 2}"})", R"({"echo": "{\"api_key\": \"***\", \"x\": 2}"})"},
        {R"({"echo": "{\"password\":\"a\\\"b\",\"x\":2}"})", R"({"echo": "{\"password\":\"***\",\"x\":2}"})"},
        {"['a', {'password': 'x y', 'a': 1}]", "['a', {'password': '***', 'a': 1}]"},
        // Authorization values and bearer tokens.
        {"Authorization: Basic dXNlcjpw\nnext", "Authorization: ***\nnext"},
        {"{'Authorization': 'Bearer abc.def', 'x': 1}", "{'Authorization': '***', 'x': 1}"},
        {"Proxy-Authorization: Basic dXNlcjpw", "Proxy-Authorization: ***"},
        {"sent Bearer abc-123/x= here", "sent Bearer *** here"},
        // User information of URLs.
        {"proxy http://user:pw@127.0.0.1:3128/x failed", "proxy http://***@127.0.0.1:3128/x failed"},
        {"no credentials in http://host/a@b", "no credentials in http://host/a@b"},
        // Ordinary text stays.
        {"Calling API endpoint: update", "Calling API endpoint: update"},
        {"Basic settings; the password field is empty", "Basic settings; the password field is empty"},
    };
    for (const auto& [text, masked] : table)
        EXPECT_EQ(mask_secrets(text), masked) << text;
    // The narrower function touches only the user information of a URL: password=x, which
    // mask_secrets would hide, stays.
    EXPECT_EQ(mask_url_credentials("socks5h://u:p@127.0.0.1:1080 and password=x"),
              "socks5h://***@127.0.0.1:1080 and password=x");
}

TEST(SecretMaskingTest, RegisteredValuesAreMaskedInEveryEchoedFormWhileRegistered) {
    const std::string secret = "s3cr3t p@ss/\xC3\xB6";  // ö
    const std::vector<std::string> echoes = {
        secret,
        "s3cr3t+p%40ss%2F%C3%B6",     // form-encoded
        "s3cr3t%20p%40ss%2F%C3%B6",   // percent-encoded
        "s3cr3t+p%40ss%2f%c3%b6",     // lower-case escapes
        "s3cr3t p@ss/\\u00f6",        // JSON-escaped
        "s3cr3t p@ss/\\\\u00f6",      // JSON-escaped twice
    };
    {
        SecretRegistration registration(secret);
        // The same value may be registered more than once. It stays masked until the last
        // registration is gone, so ending one must not expose it for the others.
        SecretRegistration same_again(secret);
        for (const std::string& echo : echoes)
            EXPECT_EQ(mask_secrets("status " + echo + " refused"), "status *** refused") << echo;
        // A move hands over a registration and must not add one. If it did, the secret would still
        // be masked after the block and the check below would fail.
        SecretRegistration moved = std::move(same_again);
    }
    EXPECT_EQ(mask_secrets("status " + secret), "status " + secret) << "released with its last registration";

    // Registering a short value is accepted but has no effect on the text, since three letters
    // would also match inside ordinary words.
    SecretRegistration short_value("abc");
    EXPECT_EQ(mask_secrets("abc"), "abc") << "too short to mask everywhere";
}

TEST(SecretMaskingTest, EveryLoggerMasksItsRecordsBeforeAnyOutput) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // Only the message is printed, with a fixed "\n", so the expected text is the same on every
    // platform.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "\n"));
    SecretRegistration key("KEY-0123456789");
    for (const auto& logger : {get("masking-test"), root()}) {
        logger->sinks().push_back(sink);
        // The first argument is masked because it is registered, the second because of the field
        // name before it. That name stands in the format string and its value in an argument, so
        // masking has to work on the formatted message.
        logger->error("refused {} with password={}", "KEY-0123456789", "hunter2");
        // The loggers are shared across the process, so the sink is taken off again and does not
        // collect records from later tests.
        logger->sinks().pop_back();
    }
    EXPECT_EQ(out.str(), "refused *** with password=***\nrefused *** with password=***\n");
}

}  // namespace
}  // namespace pagewell::logging
