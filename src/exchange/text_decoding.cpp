/*
 * Turns a file's bytes, whose encoding is not known beforehand, into UTF-8 text with "\n" line
 * ends. _decode_note_file picks one route, by a UTF-16 mark first and then by strict UTF-8
 * validity, and each route ends in normalize_line_ends. Windows-1252 comes last because it gives a
 * result for whatever bytes it gets. Much rests on is_strict_utf8: the bytes it accepts are kept
 * without further decoding, so a looser check would let malformed text into the result.
 */
#include "exchange/text_decoding.h"

#include "text/unicode.h"

#include <cstdint>
#include <cstring>

namespace pagewell::exchange {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char32_t CP1252_HIGH_CONTROLS[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

std::string decode_windows_1252(std::string_view data) {
    std::string out;
    // Only an estimate: a byte from 0x80 up takes two or three bytes in UTF-8 (0x80 becomes
    // U+20AC, three bytes), so the string may still grow.
    out.reserve(data.size() + data.size() / 2);
    for (char ch : data) {
        // Where char is signed, 0x80 and up are negative and would pass the ASCII test below
        // without this cast.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else if (byte < 0xA0) {
            const char32_t c = CP1252_HIGH_CONTROLS[byte - 0x80];
            text::append_utf8(out, c == 0 ? REPLACEMENT : c);
        } else {
            text::append_utf8(out, byte);  // 0xA0-0xFF are Latin-1
        }
    }
    return out;
}

// substr stops at the end of the data, so data shorter than the prefix compares unequal instead of
// being read past.
bool starts_with_bytes(std::string_view data, std::string_view prefix) {
    return data.substr(0, prefix.size()) == prefix;
}

// After the byte-order mark. A lone surrogate, or an odd byte at the end, is U+FFFD.
std::string decode_utf16(std::string_view data, bool big_endian) {
    std::string out;
    out.reserve(data.size());
    // The caller must have checked that i + 1 is inside the data. The bytes 41 00 read as
    // little-endian give 0x0041, as big-endian 0x4100.
    const auto unit_at = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(data[i]);
        const auto b = static_cast<unsigned char>(data[i + 1]);
        return big_endian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
    };
    std::size_t i = 0;
    while (i + 1 < data.size()) {
        const char32_t unit = unit_at(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < data.size()) {
                const char32_t low = unit_at(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // The second unit is consumed only when it completes the pair. Otherwise the
                    // loop reads it again by itself, so D83D 0041 gives U+FFFD and then "A".
                    i += 2;
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // U+1F600.
                    text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            text::append_utf8(out, REPLACEMENT);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            text::append_utf8(out, REPLACEMENT);
        } else {
            text::append_utf8(out, unit);
        }
    }
    if (i < data.size()) text::append_utf8(out, REPLACEMENT);
    return out;
}

// Works on decoded text, since in UTF-16 a carriage return is a two-byte unit. In UTF-8 the byte
// 0x0D is never part of a longer character. "a\r\r\nb" becomes "a\n\nb": the lone return and the
// pair each count as one line end.
std::string normalize_line_ends(std::string_view decoded) {
    std::string out;
    out.reserve(decoded.size());
    // Copied in runs between carriage returns: most files have none at all.
    std::size_t from = 0;
    for (std::size_t cr = decoded.find('\r'); cr != std::string_view::npos; cr = decoded.find('\r', from)) {
        out.append(decoded, from, cr - from);
        out += '\n';
        from = cr + 1;
        if (from < decoded.size() && decoded[from] == '\n') ++from;
    }
    out.append(decoded, from);
    return out;
}

// Whether the 8 bytes at `p` are all ASCII.
bool ascii_block(const char* p) {
    // memcpy allows a read from an unaligned address. The mask tests the top bit of each byte, so
    // the machine's byte order does not matter.
    std::uint64_t block;
    std::memcpy(&block, p, sizeof block);
    return (block & 0x8080808080808080ull) == 0;
}

}  // namespace

bool is_strict_utf8(std::string_view data) {
    std::size_t i = 0;
    const std::size_t n = data.size();
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
    // The bound is tested before the byte is read, so a sequence cut off at the end of the data is
    // refused, not read past.
    const auto continuation = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned char b = byte(i);
        if (b < 0x80) {
            ++i;
            while (i + 8 <= n && ascii_block(data.data() + i)) i += 8;  // text is mostly ASCII
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!continuation(i + 1)) return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (!continuation(i + 1) || !continuation(i + 2)) return false;
            // The second byte alone settles the range: E0 A0 80 is U+0800, the first code point
            // that needs three bytes, and ED 9F BF is U+D7FF, the last before the surrogates.
            const unsigned char b1 = byte(i + 1);
            if (b == 0xE0 && b1 < 0xA0) return false;  // overlong
            if (b == 0xED && b1 > 0x9F) return false;  // surrogate
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
            const unsigned char b1 = byte(i + 1);
            if (b == 0xF0 && b1 < 0x90) return false;  // overlong
            if (b == 0xF4 && b1 > 0x8F) return false;  // past U+10FFFF
            i += 4;
        } else {
            return false;  // continuation byte without a lead, C0, C1, F5-FF
        }
    }
    return true;
}

std::string _decode_note_file(std::string_view data) {
    constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
    constexpr std::string_view UTF16_LE_BOM = "\xFF\xFE";
    constexpr std::string_view UTF16_BE_BOM = "\xFE\xFF";

    // Neither UTF-16 mark can begin valid UTF-8, so testing them first changes nothing for UTF-8.
    if (starts_with_bytes(data, UTF16_LE_BOM)) return normalize_line_ends(decode_utf16(data.substr(2), false));
    if (starts_with_bytes(data, UTF16_BE_BOM)) return normalize_line_ends(decode_utf16(data.substr(2), true));
    if (is_strict_utf8(data)) {
        // The mark is itself valid UTF-8, so the check above accepts it and it has to be cut here;
        // a second one would stay in the text.
        if (starts_with_bytes(data, UTF8_BOM)) data.remove_prefix(UTF8_BOM.size());
        return normalize_line_ends(data);
    }
    return normalize_line_ends(decode_windows_1252(data));
}

}  // namespace pagewell::exchange
