/*
 * Trims, splits and collapses white space in UTF-8 and UTF-32 text, with one character test
 * deciding for every operation. UTF-8 input is decoded to code points, worked on and encoded
 * again, except that trimming pure ASCII skips the round trip. The functions share no state.
 */
#include "text/whitespace.h"

#include "text/unicode.h"

namespace pagewell::text {

bool is_space(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// The result is a view into the caller's buffer, which must outlive it. For all-blank text the
// left pass moves b up to e, the right pass then stops at once, and the result is empty.
std::u32string_view trim(std::u32string_view text, bool left, bool right) {
    std::size_t b = 0;
    std::size_t e = text.size();
    if (left) {
        while (b < e && is_space(text[b])) ++b;
    }
    if (right) {
        while (e > b && is_space(text[e - 1])) --e;
    }
    return text.substr(b, e - b);
}

bool all_ascii(std::string_view bytes) {
    // Where char is signed, bytes from 0x80 up are negative, hence the cast before comparing.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string trim_utf8(std::string_view utf8, bool left, bool right) {
    if (all_ascii(utf8)) {
        // Decoding plain ASCII changes nothing, so the bytes are trimmed where they stand.
        std::size_t b = 0;
        std::size_t e = utf8.size();
        if (left) {
            while (b < e && is_space(static_cast<unsigned char>(utf8[b]))) ++b;
        }
        if (right) {
            while (e > b && is_space(static_cast<unsigned char>(utf8[e - 1]))) --e;
        }
        return std::string(utf8.substr(b, e - b));
    }
    // A named local, because trim returns a view into it.
    const std::u32string text = to_u32(utf8);
    return to_utf8(trim(text, left, right));
}

}  // namespace

std::string strip(std::string_view utf8) { return trim_utf8(utf8, true, true); }
std::string lstrip(std::string_view utf8) { return trim_utf8(utf8, true, false); }
std::string rstrip(std::string_view utf8) { return trim_utf8(utf8, false, true); }
std::u32string strip(std::u32string_view text) { return std::u32string(trim(text, true, true)); }

std::vector<std::string> split_whitespace(std::string_view utf8) {
    const std::u32string text = to_u32(utf8);
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        // Trailing white space leads to a last round with no piece: "a " gives "a", then i ==
        // start at the end.
        if (i > start) pieces.push_back(to_utf8(std::u32string_view(text).substr(start, i - start)));
    }
    return pieces;
}

std::u32string collapse_whitespace(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (char32_t c : text) {
        if (is_space(c)) {
            // False while nothing is written, which drops leading white space. A trailing run
            // stays pending and is never written: " a \t b " gives "a b".
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out.push_back(U' ');
        pending_blank = false;
        out.push_back(c);
    }
    return out;
}

std::string collapse_whitespace(std::string_view utf8) {
    // The decoded string selects the UTF-32 overload, so this does not call itself.
    return to_utf8(collapse_whitespace(to_u32(utf8)));
}

}  // namespace pagewell::text
