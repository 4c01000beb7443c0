#pragma once

// Which addresses an update archive may come from. The archive is installed as code, so it comes
// over TLS; plain HTTP only from this machine (a development server, the tests).

#include <string_view>

namespace pagewell::updates {

// Whether `url` is an https address, or an http address whose host is a loopback one
// (127.0.0.0/8, ::1, localhost).
bool is_allowed_download_address(std::string_view url);

// Throws service::DownloadRequestError for an address that is_allowed_download_address refuses,
// before anything is sent.
void check_download_address(std::string_view url);

}  // namespace pagewell::updates
