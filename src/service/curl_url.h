#pragma once

// A parsed address held by curl's URL parser, freed with it, and the parts read from it.

#include <curl/curl.h>

#include <string>

namespace pagewell::service {

struct UrlGuard {
    CURLU* url = curl_url();
    UrlGuard() = default;
    UrlGuard(const UrlGuard&) = delete;
    UrlGuard& operator=(const UrlGuard&) = delete;
    ~UrlGuard() { curl_url_cleanup(url); }
    // The part as curl gives it, empty when the address has none.
    std::string part(CURLUPart which) const {
        char* value = nullptr;
        if (curl_url_get(url, which, &value, 0) != CURLUE_OK || !value)
            return {};
        std::string out(value);
        curl_free(value);
        return out;
    }
};

}  // namespace pagewell::service
