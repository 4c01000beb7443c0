/*
 * Numeric character references that parsing would change are carried through it in disguise.
 * Before parsing, mark_lossy_references rewrites them inside the given ranges as a marker
 * reference, the code in hexadecimal and ";"; after parsing, restore_marked_references turns each
 * marker in the text back into its code point. Both sides rely on is_marked, so a code that one
 * writes is a code that the other accepts. The writing side, append_character_reference, produces
 * the "&#X" spelling that the marking step looks for.
 */
#include "exchange/html_references.h"

#include "text/unicode.h"

#include <optional>

namespace pagewell::exchange {
namespace {

constexpr char32_t MARKER = 0xFDD0;
constexpr std::string_view MARKER_UTF8 = "\xEF\xB7\x90";
constexpr std::string_view MARKER_REFERENCE = "&#xFDD0;";
constexpr char HEX[] = "0123456789ABCDEF";

bool is_noncharacter(char32_t c) {
    // The mask clears the lowest bit, so one test finds the last two code points of each plane:
    // 0x1FFFE and 0x1FFFF both give 0xFFFE.
    return (c >= 0xFDD0 && c <= 0xFDEF) || ((c & 0xFFFE) == 0xFFFE && c <= 0x10FFFF);
}

// References that the parser decodes to another code point than their own.
bool decoded_otherwise(char32_t c) {
    if (c == 0) return true;
    if (c < 0x80 || c > 0x9F) return false;
    // These five have no Windows-1252 character, so they keep their own code point and need no
    // marker.
    return c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

// Marked in the page, and restored after parsing.
bool is_marked(char32_t c) { return decoded_otherwise(c) || c == MARKER; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Reference {
    std::size_t length = 0;
    char32_t value = 0;
    bool ours = false;  // "&#X", digits, ";": the note page's spelling
};

// The numeric reference at the start of `text` ("&#"), as the tokenizer reads it: "x" or "X"
// for hexadecimal, at least one digit, ";" optional. Values past U+10FFFF are no code point.
std::optional<Reference> read_reference(std::string_view text) {
    std::size_t i = 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    bool ours = i < text.size() && text[i] == 'X';
    if (hex) ++i;
    const std::size_t digits = i;
    std::uint32_t value = 0;
    bool too_large = false;
    for (; i < text.size(); ++i) {
        int digit = hex ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF) {
            too_large = true;
            // One more hexadecimal digit gives at most 0x110000 * 16 + 15, which fits in 32 bits,
            // so a long run of digits cannot wrap back into the valid range.
            value = 0x110000;  // stays above the range whatever digits follow
        }
    }
    if (i == digits || too_large) return std::nullopt;
    ours = ours && i < text.size() && text[i] == ';';
    if (i < text.size() && text[i] == ';') ++i;
    return Reference{i, value, ours};
}

void append_hex(std::string& out, char32_t c, std::size_t at_least = 1) {
    std::string digits;
    // Runs at least once, so zero is written as "0" and not as nothing.
    do {
        digits.insert(digits.begin(), HEX[c & 0xF]);
        c >>= 4;
    } while (c != 0 || digits.size() < at_least);
    out += digits;
}

}  // namespace

bool needs_character_reference(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\f' && c != '\r';
    return (c >= 0x7F && c <= 0x9F) || is_noncharacter(c);
}

void append_character_reference(std::string& out, char32_t c) {
    out += "&#X";
    append_hex(out, c, 4);
    out += ';';
}

// "&#X0080;" becomes "&#xFDD0;80;", while "&#x80;" stays as it is. Text outside the ranges is
// copied unchanged.
std::string mark_lossy_references(std::string_view page, const std::vector<PageRange>& ranges) {
    std::string out;
    out.reserve(page.size());
    std::size_t copied = 0;
    for (const PageRange& range : ranges) {
        std::string_view text = page.substr(range.begin, range.end - range.begin);
        for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 1)) {
            std::optional<Reference> reference = read_reference(text.substr(at));
            if (!reference || !is_marked(reference->value)) continue;
            // A reference to the marker's own code point is marked in any spelling; otherwise page
            // text such as "&#xFDD0;80;" would be restored as U+0080.
            if (reference->value != MARKER && !reference->ours) continue;
            out.append(page.substr(copied, range.begin + at - copied));
            out += MARKER_REFERENCE;
            append_hex(out, reference->value);
            out += ';';
            copied = range.begin + at + reference->length;
            // The loop adds one more, so the search goes on just after the reference.
            at += reference->length - 1;
        }
    }
    out.append(page.substr(copied));
    return out;
}

void restore_marked_references(std::string& text) {
    std::size_t at = text.find(MARKER_UTF8);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string::npos; at = text.find(MARKER_UTF8, at + 1)) {
        std::size_t i = at + MARKER_UTF8.size();
        char32_t value = 0;
        std::size_t digits = 0;
        // Six digits are enough for the highest code point, 10FFFF, and keep the value from
        // overflowing.
        while (i < text.size() && digits < 6 && hex_value(text[i]) >= 0) {
            value = value * 16 + static_cast<char32_t>(hex_value(text[i]));
            ++i;
            ++digits;
        }
        // Without digits, ";" and a marked code this is no marker, and its text stays in place.
        if (digits == 0 || i >= text.size() || text[i] != ';' || !is_marked(value)) continue;
        out.append(text, copied, at - copied);
        text::append_utf8(out, value);
        copied = i + 1;
        at = i;
    }
    out.append(text, copied);
    text = std::move(out);
}

}  // namespace pagewell::exchange
