/*
 * Converts text to and from percent escapes. Decoding collects ASCII stretches as raw bytes and
 * interprets them when a non-ASCII character or the end arrives. Encoding goes byte by byte, so
 * one character can become several escapes.
 */
#include "text/percent.h"

#include "text/unicode.h"

namespace pagewell::text {

namespace {

int hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view utf8) {
    const std::u32string text = to_u32(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::string run;  // bytes of the current ASCII run, escapes decoded
    const auto flush = [&] {
        // Decoding the run as a whole lets neighbouring escapes join: "%C3%A9" becomes U+00E9,
        // while "%C3" alone becomes U+FFFD.
        out += to_utf8(to_u32(run));
        run.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= 0x80) {
            flush();
            append_utf8(out, c);
            continue;
        }
        // Both digits must exist, so a final "%4" stays. Decoded bytes are not scanned again:
        // "%2541" gives "%41".
        if (c == U'%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            run.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
            continue;
        }
        run.push_back(static_cast<char>(c));
    }
    flush();
    return out;
}

std::string percent_encode(std::string_view bytes, bool blank_as_plus) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, so that c >> 4 stays within 0 to 15; a negative char would index outside the
        // table.
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ' && blank_as_plus) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace pagewell::text
