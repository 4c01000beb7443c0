/*
 * Cuts pieces off one shrinking copy of the URL: the scheme and authority from the front, then the
 * fragment and query from the back, so that whatever is left is the path. Nothing is decoded.
 */
#include "service/url.h"

#include "text/case.h"

#include <algorithm>

namespace pagewell::service {

namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

UrlParts split_url(std::string_view input) {
    std::string url;
    url.reserve(input.size());
    for (char c : input)
        if (c != '\t' && c != '\r' && c != '\n')
            url += c;
    UrlParts parts;
    std::size_t colon = url.find(':');
    // Otherwise the colon stays where it is: "//host:80/a" keeps its port in the authority, and
    // "a/b:c" is all path.
    if (colon != std::string::npos && colon > 0 && is_ascii_alpha(url[0]) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        parts.scheme = text::ascii_lower(url.substr(0, colon));
        url.erase(0, colon + 1);
    }
    if (url.rfind("//", 0) == 0) {
        std::size_t end = url.find_first_of("/?#", 2);
        parts.authority = url.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        url = end == std::string::npos ? std::string() : url.substr(end);
    }
    // The fragment goes first because a "?" after "#" belongs to it: "/a#b?c" gives the fragment
    // "b?c" and no query.
    std::size_t hash = url.find('#');
    if (hash != std::string::npos) {
        parts.fragment = url.substr(hash + 1);
        url.erase(hash);
    }
    std::size_t question = url.find('?');
    if (question != std::string::npos) {
        parts.query = url.substr(question + 1);
        url.erase(question);
    }
    parts.path = url;
    return parts;
}

}  // namespace pagewell::service
