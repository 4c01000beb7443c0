#pragma once

// Link addresses in rendered Markdown, treated as the markdown-it library treats them, since the
// note's web page follows its output.

#include <string>
#include <string_view>

namespace pagewell::exchange {

// The address as it goes into href or src: characters outside the URL-safe set percent-encoded
// (UTF-8, upper-case hex), "%" kept only where it starts a valid "%XX".
std::string normalize_link(std::string_view url);

// False for an address (already normalized) that must not become a link: the javascript:,
// vbscript: and file: schemes, and data: other than data:image/gif, png, jpeg or webp.
bool is_allowed_link(std::string_view normalized);

// An autolink's address as its text shows it: "%XX" runs decoded, except those that stand for
// one of ;/?:@&=+$,# (kept, in upper case).
std::string link_text(std::string_view url);

}  // namespace pagewell::exchange
