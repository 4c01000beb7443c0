/*
 * Serialises a JSON tree by recursive descent, appending to one string that the whole recursion
 * shares. Containers and strings are written here, which fixes the separators and escapes, while
 * the other scalars go through the library's own dump. Keys and string values take the same path:
 * decoded to code points, then escaped one at a time.
 */
#include "text/ascii_json.h"

#include "text/unicode.h"

#include <stdexcept>

namespace pagewell::text {

namespace {

void append_u_escape(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    // Writes the top nibble first, so 0xE9 gives 00e9. Bits above the low 16 are dropped, so a
    // larger value has to be split before it gets here.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

void write_string(std::string& out, const std::string& utf8) {
    out.push_back('"');
    for (char32_t c : to_u32(utf8)) {
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (c >= 0x20 && c <= 0x7E) {
                    out.push_back(static_cast<char>(c));
                } else if (c >= 0x10000) {
                    const char32_t v = c - 0x10000;
                    append_u_escape(out, 0xD800 + (v >> 10));
                    append_u_escape(out, 0xDC00 + (v & 0x3FF));
                } else {
                    append_u_escape(out, c);
                }
        }
    }
    out.push_back('"');
}

void write_value(std::string& out, const nlohmann::ordered_json& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::string:
            write_string(out, value.get_ref<const std::string&>());
            return;
        case Type::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                write_value(out, element);
            }
            out.push_back(']');
            return;
        }
        case Type::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                write_string(out, key);
                out += ": ";
                write_value(out, member);
            }
            out.push_back('}');
            return;
        }
        case Type::binary:
            throw std::invalid_argument("binary values have no JSON text");
        default:
            // null, booleans and numbers are ASCII already.
            out += value.dump();
            return;
    }
}

}  // namespace

std::string to_ascii_json(const nlohmann::ordered_json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

}  // namespace pagewell::text
