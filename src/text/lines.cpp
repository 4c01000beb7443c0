#include "text/lines.h"

namespace pagewell::text {

namespace {

// Length in bytes of the line break that starts at `i`, or 0. Scanning bytes is safe: none of
// the multi-byte breaks (U+0085 C2 85, U+2028 E2 80 A8, U+2029 E2 80 A9) can begin inside another
// well-formed character, and ill-formed bytes are kept as they are.
std::size_t break_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const auto at = [&](std::size_t k) -> unsigned char {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    switch (b) {
        case '\r':
            return at(1) == '\n' ? 2 : 1;
        case '\n':
        case '\v':
        case '\f':
        case 0x1C:
        case 0x1D:
        case 0x1E:
            return 1;
        case 0xC2:
            return at(1) == 0x85 ? 2 : 0;
        case 0xE2:
            return at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9) ? 3 : 0;
        default:
            return 0;
    }
}

}  // namespace

std::string line_breaks_to_blanks(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = break_length(utf8, i);
        if (len == 0) {
            out += utf8[i++];
            continue;
        }
        out += ' ';
        i += len;
    }
    return out;
}

std::vector<std::string> splitlines(std::string_view utf8) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = break_length(utf8, i);
        if (len == 0) {
            ++i;
            continue;
        }
        lines.emplace_back(utf8.substr(start, i - start));
        i += len;
        start = i;
    }
    if (start < utf8.size()) lines.emplace_back(utf8.substr(start));
    return lines;
}

}  // namespace pagewell::text
