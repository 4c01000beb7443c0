/*
 * Turns link addresses into the forms a page needs, in three independent steps that share the
 * "%XX" test and keep no state. One percent-encodes an address byte by byte, one decides from that
 * encoded form whether it may be a link, and one gathers runs of escapes and decodes them as UTF-8
 * for display. The encoded form has to come first, as the decision expects it.
 */
#include "exchange/markdown_links.h"

#include "text/whitespace.h"

#include <cstdint>
#include <vector>

namespace pagewell::exchange {
namespace {

constexpr std::string_view HEX = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" with fewer than two characters after it is no escape, so "%4" at the end is taken as typed
// text.
bool is_escape_at(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '%' && hex_value(text[i + 1]) >= 0 &&
           hex_value(text[i + 2]) >= 0;
}

// "%" is not in the set: the caller tests for an escape first, and a lone "%" becomes "%25".
bool is_url_safe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view(";/?:@&=+$,-_.!~*'()#").find(c) != std::string_view::npos;
}

// Does no range check: callers rule out surrogates and values above 0x10FFFF. U+20AC, for one,
// gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

const std::string REPLACEMENT = "\xEF\xBF\xBD";

// Decodes one run of "%XX" escapes (given as byte values).
std::string decode_run(const std::vector<unsigned>& bytes) {
    constexpr std::string_view kept = ";/?:@&=+$,#";
    std::string out;
    std::size_t i = 0;
    // False past the end as well, so a sequence cut short falls through to the single-byte case at
    // the bottom of the loop.
    auto continuation = [&](std::size_t k) { return k < bytes.size() && (bytes[k] & 0xC0) == 0x80; };
    while (i < bytes.size()) {
        unsigned b1 = bytes[i];
        if (b1 < 0x80) {
            char c = static_cast<char>(b1);
            // Decoded, these would read as delimiters of the address: "%2f" comes out as "%2F",
            // not "/".
            if (kept.find(c) != std::string_view::npos) {
                out += '%';
                out += HEX[b1 >> 4];
                out += HEX[b1 & 0xF];
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        if ((b1 & 0xE0) == 0xC0 && continuation(i + 1)) {
            char32_t c = ((b1 & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            // An overlong form, such as C0 AF for "/", gives one replacement character per byte.
            if (c < 0x80) {
                out += REPLACEMENT + REPLACEMENT;
            } else {
                append_utf8(out, c);
            }
            i += 2;
            continue;
        }
        if ((b1 & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            char32_t c = ((b1 & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            // Overlong again, or a surrogate: ED A0 80 would be U+D800.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
                out += REPLACEMENT + REPLACEMENT + REPLACEMENT;
            } else {
                append_utf8(out, c);
            }
            i += 3;
            continue;
        }
        if ((b1 & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) &&
            continuation(i + 3)) {
            char32_t c = ((b1 & 0x07) << 18) | ((bytes[i + 1] & 0x3F) << 12) |
                         ((bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF) {
                out += REPLACEMENT + REPLACEMENT + REPLACEMENT + REPLACEMENT;
            } else {
                append_utf8(out, c);
            }
            i += 4;
            continue;
        }
        // A stray or incomplete byte. Only this one is consumed, so in E2 41 the "A" survives.
        out += REPLACEMENT;
        ++i;
    }
    return out;
}

}  // namespace

std::string normalize_link(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        char c = url[i];
        // Existing escapes are copied with their case, so normalizing twice changes nothing:
        // "a%20b c%" becomes "a%20b%20c%25" and stays so.
        if (c == '%' && is_escape_at(url, i)) {
            out.append(url.substr(i, 3));
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x80 && is_url_safe(c)) {
            out += c;
        } else {
            // Unsigned, since a negative char would index outside HEX.
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

bool is_allowed_link(std::string_view normalized) {
    // A lower-cased copy, for comparing only: schemes ignore case.
    std::string url = text::strip(normalized);
    for (char& c : url) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto starts = [&url](std::string_view prefix) { return url.rfind(prefix, 0) == 0; };
    if (starts("javascript:") || starts("vbscript:") || starts("file:")) return false;
    if (starts("data:")) {
        // The ";" is part of the match, so "data:image/png,..." is refused.
        return starts("data:image/gif;") || starts("data:image/png;") ||
               starts("data:image/jpeg;") || starts("data:image/webp;");
    }
    return true;
}

std::string link_text(std::string_view url) {
    std::string out;
    std::size_t i = 0;
    while (i < url.size()) {
        if (!is_escape_at(url, i)) {
            out += url[i++];
            continue;
        }
        // One character may span several escapes, so neighbours are decoded together: "%E2%82%AC"
        // gives one character, while "%E2x%82%AC" gives three replacements around the "x".
        std::vector<unsigned> bytes;
        while (is_escape_at(url, i)) {
            bytes.push_back(static_cast<unsigned>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2])));
            i += 3;
        }
        out += decode_run(bytes);
    }
    return out;
}

}  // namespace pagewell::exchange
