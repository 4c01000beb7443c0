/*
 * Turns the bytes of an answer into a checked JSON tree, and the values of such a tree into
 * readable text. Bytes are first made well-formed UTF-8, then parsed under a depth limit, and
 * failures of the parser come out as AnswerFormatError. The text conversion recurses once per
 * nesting level, so it counts on that limit having been applied to its input.
 */
#include "service/json_text.h"

#include "service/errors.h"
#include "service/form.h"
#include "text/quote.h"
#include "text/unicode.h"

namespace pagewell::service {

std::string sanitize_utf8(std::string_view bytes) {
    return text::to_utf8(text::to_u32(bytes));
}

Json parse_answer(std::string_view body) {
    std::string clean = sanitize_utf8(body);
    // Depth is 0 for the outermost value, so an element inside 256 brackets passes and one inside
    // 257 is refused. Throwing here ends the parse before the deeper part is built.
    Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_ANSWER_DEPTH)
            throw AnswerFormatError("The answer nests deeper than " + std::to_string(MAX_ANSWER_DEPTH) + " levels.");
        return true;
    };
    try {
        return Json::parse(clean, limit_depth);
    } catch (const Json::exception& e) {
        throw AnswerFormatError(std::string("The answer is not valid JSON: ") + e.what());
    }
}

Json parse_answer_object(std::string_view body) {
    Json value = parse_answer(body);
    // Valid JSON such as a list or a bare null is refused too.
    if (!value.is_object())
        throw AnswerFormatError("The answer is not a JSON object.");
    return value;
}

std::string value_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::null:
        return "None";
    case Json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned, and those above the signed 64-bit range
    // would not survive the case above.
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return python_float_text(value.get<double>());
    case Json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += ", ";
            first = false;
            // Strings inside a container are quoted here, because the recursive call would return
            // them bare. For example, [true, null, 7] becomes [True, None, 7].
            out += item.is_string() ? text::quoted_literal(item.get<std::string>()) : value_text(item);
        }
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += text::quoted_literal(key) + ": ";
            out += item.is_string() ? text::quoted_literal(item.get<std::string>()) : value_text(item);
        }
        return out + "}";
    }
    default:
        return value.dump();
    }
}

}  // namespace pagewell::service
