#pragma once

// Web pages made at random from a seed, the same on every platform: elements of every kind the
// Markdown writer treats (and some it passes through), nested, misnested and left open, with the
// attributes those kinds read and texts full of what Markdown escapes or collapses. Some pages nest
// a few kinds a hundred levels deep around a long text.

#include <cstdint>
#include <string>

namespace pw_test {

std::string random_page(std::uint64_t seed);

// FNV-1a, 64 bits: a digest of a text that is the same on every platform.
std::uint64_t text_digest(const std::string& text);

}  // namespace pw_test
