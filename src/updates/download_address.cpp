#include "updates/download_address.h"

#include "service/download_errors.h"
#include "service/url.h"
#include "text/case.h"

#include <string>

namespace pagewell::updates {

namespace {

bool is_ipv4_loopback(std::string_view host) {
    // Four decimal parts of at most three digits, each at most 255, the first 127.
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

// The host of an authority: without the user part and the port, an IPv6 address without brackets.
std::string host_of(std::string_view authority) {
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace

bool is_allowed_download_address(std::string_view url) {
    // Characters that address parsers read in different ways are not guessed at.
    for (const char c : url)
        if (c == '\\' || static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    const service::UrlParts parts = service::split_url(url);
    if (parts.scheme == "https")
        return !parts.authority.empty();
    if (parts.scheme != "http")
        return false;
    const std::string host = text::ascii_lower(host_of(parts.authority));
    return host == "localhost" || host == "::1" || is_ipv4_loopback(host);
}

void check_download_address(std::string_view url) {
    if (!is_allowed_download_address(url))
        throw service::DownloadRequestError(
            "An update is downloaded only over https, or over http from this machine: " + std::string(url));
}

}  // namespace pagewell::updates
