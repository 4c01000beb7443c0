/*
 * Builds a quoted, escaped rendering of a text in one pass over its code points. The delimiter is
 * chosen first from the whole text, because the loop has to know which quote to escape. The
 * branches then run from particular characters to ranges, and their order decides which form a
 * character gets.
 */
#include "text/quote.h"

#include "text/unicode.h"

#include <unicode/uchar.h>

namespace pagewell::text {

namespace {

// Printable: everything but the "Other" and "Separator" general categories,
// the ASCII blank excepted.
bool is_printable(char32_t c) {
    // ICU counts the blank as a space separator, which is refused below. U+00A0 is refused and
    // shows as \xa0.
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        // This depends on the Unicode data of the ICU in use; a character too new for it is
        // escaped.
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void append_hex(std::string& out, char32_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string quoted_literal(std::string_view utf8) {
    const std::u32string text = to_u32(utf8);
    const bool has_single = text.find(U'\'') != std::u32string::npos;
    const bool has_double = text.find(U'"') != std::u32string::npos;
    // With both kinds present the single quote wins, and each ' inside is escaped.
    const char32_t quote = (has_single && !has_double) ? U'"' : U'\'';

    std::string out;
    out.reserve(utf8.size() + 2);
    out.push_back(static_cast<char>(quote));
    for (char32_t c : text) {
        if (c == quote || c == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex(out, c, 2);
        } else if (c < 0x7F || is_printable(c)) {
            append_utf8(out, c);
        } else if (c <= 0xFF) {
            // The digits are the code point, not its UTF-8 bytes: U+0085 shows as \x85.
            out += "\\x";
            append_hex(out, c, 2);
        } else if (c <= 0xFFFF) {
            out += "\\u";
            append_hex(out, c, 4);
        } else {
            out += "\\U";
            append_hex(out, c, 8);
        }
    }
    out.push_back(static_cast<char>(quote));
    return out;
}

}  // namespace pagewell::text
