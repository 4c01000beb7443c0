#pragma once

// Form fields of a service request and their encoding as an application/x-www-form-urlencoded body.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pagewell::service {

// An ordered map of texts; proxy settings use it ("http" -> proxy URL).
using StringMap = std::vector<std::pair<std::string, std::string>>;

// One field's value: absent (never sent), a flag ("True"/"False"), a whole or fractional number
// (decimal text), a text, or a map (only the per-call proxies take one).
class FieldValue {
public:
    using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, StringMap>;

    FieldValue() = default;
    FieldValue(std::nullopt_t) {}
    FieldValue(bool value) : value_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    FieldValue(T value) : value_(static_cast<std::int64_t>(value)) {}
    FieldValue(double value) : value_(value) {}
    FieldValue(const char* value) : value_(std::string(value)) {}
    FieldValue(std::string value) : value_(std::move(value)) {}
    FieldValue(StringMap value) : value_(std::move(value)) {}
    template <class T>
    FieldValue(const std::optional<T>& value) {
        if (value)
            *this = FieldValue(*value);
    }

    bool absent() const { return std::holds_alternative<std::monostate>(value_); }
    const Variant& get() const { return value_; }
    bool operator==(const FieldValue&) const = default;

private:
    Variant value_;
};

using Fields = std::vector<std::pair<std::string, FieldValue>>;

// Python's truth of a value: absent, false, 0, 0.0, "" and an empty map are false.
bool field_truthy(const FieldValue& value);
// A flag or a number as a number; nothing for any other value.
std::optional<double> field_number(const FieldValue& value);

// The field of that name, or nothing.
const FieldValue* find_field(const Fields& fields, const std::string& name);
// Replaces the field's value where it stands, or appends the field.
void set_field(Fields& fields, const std::string& name, FieldValue value);
// Removes the field; whether it was there.
bool erase_field(Fields& fields, const std::string& name);

// A value as the form sends it: "True"/"False", decimal numbers (fractions as Python prints them:
// "1.5", "2.0", "1e+16"), texts unchanged. Absent values and maps have no text (std::invalid_argument).
std::string field_text(const FieldValue& value);

// name=value pairs joined with "&" in the fields' order, UTF-8 percent-encoded with "+" for a
// blank; absent values are left out.
std::string encode_form(const Fields& fields);

// Percent-encoding of one name or value: letters, digits and "_.-~" stay, a blank becomes "+".
std::string quote_plus(std::string_view text);

// The shortest text that reads back as the same double, in Python's repr form.
std::string python_float_text(double value);

}  // namespace pagewell::service
