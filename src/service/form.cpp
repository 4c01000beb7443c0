/*
 * Keeps the fields of a request in an ordered list and turns them into a form body. encode_form
 * walks the list in order, takes each present value's text from field_text and escapes it with
 * quote_plus. Fractions pass through python_float_text, which rearranges the shortest digits into
 * Python's notation.
 */
#include "service/form.h"

#include "text/percent.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace pagewell::service {

// The pointer leads into the vector: appending or erasing a field may leave it dangling.
const FieldValue* find_field(const Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name)
            return &value;
    return nullptr;
}

void set_field(Fields& fields, const std::string& name, FieldValue value) {
    // Overwriting in place keeps the field's position, and with it the order of the encoded body.
    for (auto& [key, existing] : fields) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    fields.emplace_back(name, std::move(value));
}

bool erase_field(Fields& fields, const std::string& name) {
    auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
    if (it == fields.end())
        return false;
    fields.erase(it);
    return true;
}

std::string python_float_text(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Shortest round-trip digits in scientific form: "d.ddde[+-]x".
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same value,
    // whatever the locale.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (result.ec != std::errc())
        throw std::runtime_error("Could not format a number.");
    std::string sci(buffer, result.ptr);
    // The sign is set aside so that only digits are moved about below, and put back at the end;
    // negative zero thus gives "-0.0".
    bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    // The exponent's sign is part of the text: "1.25e+01" gives the digits "125" and the exponent
    // 1.
    int exponent = std::stoi(sci.substr(e + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    if (exponent >= -5 + 1 && exponent < 16) {
        // Fixed notation, as repr() uses between 1e-4 and 1e16.
        int point = exponent + 1;  // digits before the decimal point
        if (point <= 0) {
            // 0.0001 has exponent -4, so point is -3 and three zeros go before the digit "1".
            out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            // 100 has the digit "1" and point 3: two zeros are added, then ".0", giving "100.0".
            out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
        } else {
            // 12.5 has the digits "125" and point 2, giving "12" and "5".
            out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out.append(".").append(digits, 1);
        char exp[16];
        // At least two exponent digits, as Python prints them: 0.00001 becomes "1e-05".
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    }
    return negative ? "-" + out : out;
}

std::string field_text(const FieldValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                throw std::invalid_argument("An absent field has no text.");
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<T, double>)
                return python_float_text(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else
                throw std::invalid_argument("A form field cannot hold a map.");
        },
        value.get());
}

std::string quote_plus(std::string_view text) {
    return text::percent_encode(text, true);
}

// A field holding a map ends the encoding with the exception of field_text.
std::string encode_form(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (value.absent())
            continue;
        // Testing the body rather than the position avoids a leading "&" when the first fields are
        // absent: an absent a, b = 2.0 and c = "x y" give "b=2.0&c=x+y".
        if (!body.empty())
            body += '&';
        body += quote_plus(name);
        body += '=';
        body += quote_plus(field_text(value));
    }
    return body;
}

bool field_truthy(const FieldValue& value) {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return false;
            else if constexpr (std::is_same_v<T, bool>)
                return v;
            else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>)
                return v != 0;
            else
                return !v.empty();
        },
        value.get());
}

// Texts are not parsed: "5" gives nothing. Whole numbers beyond 2^53 may be rounded.
std::optional<double> field_number(const FieldValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value.get()))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value.get()))
        return *d;
    if (const auto* b = std::get_if<bool>(&value.get()))
        return *b ? 1.0 : 0.0;
    return std::nullopt;
}

}  // namespace pagewell::service
