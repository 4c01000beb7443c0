#pragma once

// Answers of the service as JSON, and the texts the client makes of their values.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace pagewell::service {

// Member order is kept, so a logged answer reads as it came.
using Json = nlohmann::ordered_json;

// Answers nested deeper than this are refused: the tree is walked recursively later on.
inline constexpr int MAX_ANSWER_DEPTH = 256;

// The body as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// Parses an answer body (ill-formed UTF-8 replaced first). Throws AnswerFormatError when it is no
// JSON or nests deeper than MAX_ANSWER_DEPTH.
Json parse_answer(std::string_view body);
// The same, requiring a JSON object.
Json parse_answer_object(std::string_view body);

// A value as text the way the service's reasons are shown: texts as they are, null as "None",
// flags as "True"/"False", numbers in decimal, lists and objects in Python's literal form.
std::string value_text(const Json& value);

}  // namespace pagewell::service
