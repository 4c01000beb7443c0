#pragma once

// Splitting a URL by the generic syntax (scheme, authority, path, query, fragment) the way the
// address normaliser and the proxy checks read it: tab, CR and LF are dropped anywhere; a scheme
// is recognised only when it starts with a letter and is followed by ":", and comes out in lower
// case; the authority is what follows "//" up to "/", "?" or "#".

#include <string>
#include <string_view>

namespace pagewell::service {

struct UrlParts {
    std::string scheme;
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;
};

UrlParts split_url(std::string_view url);

}  // namespace pagewell::service
