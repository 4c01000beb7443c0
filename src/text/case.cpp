/*
 * Maps case by handing whole strings to ICU, since a mapping can depend on neighbouring characters
 * and change the length. Text goes from UTF-8 to code points to UTF-16 for ICU, then back the same
 * way. The buffer handling sits in one template that takes the particular mapping as a callable.
 * The ASCII-only variant stands apart and works directly on bytes.
 */
#include "text/case.h"

#include "text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <stdexcept>
#include <string>

namespace pagewell::text {

namespace {

std::u16string to_u16(std::u32string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values past U+10FFFF have no UTF-16 form of their own, so they are
        // replaced before the pair arithmetic below.
        if (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::u32string from_u16(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a pair only when both halves are there: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. An unpaired half is passed on as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Runs one of ICU's whole-string case mappings, growing the buffer when the mapping lengthens
// the text (full mappings may: "ß" folds to "ss").
template <typename Map>
std::u32string map_case(std::u32string_view text, Map map) {
    const std::u16string src = to_u16(text);
    if (src.empty()) return {};
    std::u16string dest(src.size() + 16, u'\0');
    // Two attempts are enough: on overflow ICU returns the full length it needs, and the second
    // buffer gets exactly that size.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt, because ICU functions do nothing when the status they are given
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t written = map(reinterpret_cast<UChar*>(dest.data()),
                                    static_cast<int32_t>(dest.size()),
                                    reinterpret_cast<const UChar*>(src.data()),
                                    static_cast<int32_t>(src.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            dest.assign(static_cast<std::size_t>(written), u'\0');
            continue;
        }
        // A result that exactly fills the buffer sets only a missing-terminator warning, which
        // U_FAILURE does not count; the returned length makes a terminator unnecessary.
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU case mapping failed: ") + u_errorName(status));
        dest.resize(static_cast<std::size_t>(written));
        return from_u16(dest);
    }
    throw std::runtime_error("ICU case mapping failed: buffer size");
}

std::u32string lower_u32(std::u32string_view text) {
    // The root locale "" and never the process default: a Turkish default would lower "I" to
    // dotless "ı".
    return map_case(text, [](UChar* d, int32_t dn, const UChar* s, int32_t sn, UErrorCode* st) {
        return u_strToLower(d, dn, s, sn, "", st);
    });
}

}  // namespace

std::u32string lower(std::u32string_view text) { return lower_u32(text); }

std::string lower(std::string_view utf8) { return to_utf8(lower_u32(to_u32(utf8))); }

std::string casefold(std::string_view utf8) {
    return to_utf8(map_case(to_u32(utf8), [](UChar* d, int32_t dn, const UChar* s, int32_t sn,
                                             UErrorCode* st) {
        // Folding takes no locale; the default option maps "I" to "i" rather than to the Turkic
        // dotless form.
        return u_strFoldCase(d, dn, s, sn, U_FOLD_CASE_DEFAULT, st);
    }));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The bytes of multi-byte UTF-8 characters lie outside A-Z, so they pass unchanged and the
        // text stays well formed.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace pagewell::text
