// The file download as a small command-line program, so that the benchmark times it exactly as it
// times curl: a process that starts, downloads and exits.
//
//   pagewell_download_cli URL DESTINATION WORKERS API_KEY PRODUCT_KEY INSTALL_ID
//
// It downloads through a real service client (the keys and install id make the same form body as
// curl is given) with the updater's settings but the worker count: time-outs 10 s and 30 s, pieces
// of 65536 bytes.

#include "platform/platform.h"
#include "service/client.h"
#include "service/download.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    using namespace pagewell;
    if (argc != 7) {
        std::fprintf(stderr, "usage: pagewell_download_cli URL DESTINATION WORKERS API_KEY PRODUCT_KEY INSTALL_ID\n");
        return 64;
    }
    try {
        service::ClientOptions client_options;
        client_options.environment = "testing";
        client_options.client_install_id = argv[6];
        service::OrrinvaleApiClient client(argv[4], argv[5], "pagewell", client_options);
        service::DownloadOptions options;
        options.maxWorkers = std::stoi(argv[3]);
        const service::DownloadState state =
            service::downloadFile(client, argv[1], platform::path_from_utf8(argv[2]), options);
        return state.downloadedSize == state.totalDownloadSize ? 0 : 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pagewell_download_cli: %s\n", e.what());
        return 1;
    }
}
