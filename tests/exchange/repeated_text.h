#pragma once

// Pages made of one piece repeated, for the web page tests.

#include <cstddef>
#include <string>

namespace pw_test {

inline std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// `before` + n + `after` for n = 0 .. times - 1, all in a row: "<p><b id=0>", "<p><b id=1>", ...
inline std::string numbered(const std::string& before, const std::string& after, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += before + std::to_string(i) + after;
    return out;
}

}  // namespace pw_test
