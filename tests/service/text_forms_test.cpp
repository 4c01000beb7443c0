// Texts the client makes: form values and answer values in messages.

#include "service/form.h"
#include "service/json_text.h"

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
