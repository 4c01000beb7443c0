/*
 * Converts between UTF-8 bytes and code points. Decoding and counting step through the text with
 * the same decoder, so they agree on the length even for ill-formed input. Encoding builds on a
 * routine that appends one code point. Bad input is not reported in either direction but turns
 * into U+FFFD.
 */
#include "text/unicode.h"

namespace pagewell::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in_range(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Reads the code point at `i` and moves `i` past it. Ill-formed input is replaced one maximal
// subpart at a time (the Unicode recommendation, which common decoders follow),
// so "\xE9\x80" is one U+FFFD but "\xC3" "A" is U+FFFD followed by "A".
char32_t decode_next(std::string_view utf8, std::size_t& i) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // The byte is read unchecked, so i must be below the size. Advancing here means each call
    // consumes at least one byte, which is what ends the callers' loops.
    const unsigned char b0 = p[i++];
    if (b0 < 0x80) return b0;
    int need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could only start overlong forms, so the range begins at C2. They end in the last
    // branch, as do stray continuation bytes and F5 to FF.
    if (in_range(b0, 0xC2, 0xDF)) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (in_range(b0, 0xE0, 0xEF)) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (in_range(b0, 0xF0, 0xF4)) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return kReplacement;
    }
    for (int k = 0; k < need; ++k, ++i) {
        // The offending byte is not consumed; the next call reads it as a possible first byte.
        if (i >= n || !in_range(p[i], lo, hi)) return kReplacement;
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC. The narrowed bounds hold for the second byte
        // only, hence the reset below.
        cp = (cp << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

}  // namespace

std::u32string to_u32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) out.push_back(decode_next(utf8, i));
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 gives C0 | 03 = C3 and then 80 | 29 = A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::size_t length(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++count) decode_next(utf8, i);
    return count;
}

}  // namespace pagewell::text
