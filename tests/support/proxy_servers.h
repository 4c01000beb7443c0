#pragma once

// Real proxy servers for tests (Linux only): the Debian programs microsocks (SOCKS5) and tinyproxy
// (HTTP), each started as a process of its own on a free port of 127.0.0.1. The test waits until
// the port accepts, reads what the program printed, and the process is ended by its id when the
// object goes.
//
//   auto socks = pw_test::ProxyServer::microsocks();
//   client->set_proxy(socks->url("socks5h"));
//   ... EXPECT_TRUE(socks->wait_for_output("connected to localhost:" + port));

#include "support/temp_dir.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw_test {

class ProxyServer {
public:
    struct BasicAuth {
        std::string user;
        std::string password;
    };

    // microsocks -i 127.0.0.1 -p PORT
    static std::unique_ptr<ProxyServer> microsocks();
    // tinyproxy -d -c FILE, with Port, Listen and Allow for 127.0.0.1, the connection log level,
    // and BasicAuth when given.
    static std::unique_ptr<ProxyServer> tinyproxy(const std::optional<BasicAuth>& auth = std::nullopt);

    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int port() const { return port_; }
    // scheme://[userinfo@]127.0.0.1:PORT
    std::string url(std::string_view scheme, std::string_view userinfo = {}) const;

    // Everything the program has printed so far (standard output and error together).
    std::string output() const;
    // How often the output holds the text.
    std::size_t count_in_output(std::string_view text) const;
    // Waits until the output holds the text: a program may log a connection after it answered.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    // Makes the command line for a port; the folder is the server's own, for files it needs.
    using CommandFor = std::vector<std::string> (*)(int port, const std::filesystem::path& folder,
                                                     const std::optional<BasicAuth>& auth);
    ProxyServer(std::string name, CommandFor command, const std::optional<BasicAuth>& auth);
    bool start_on(int port, const std::vector<std::string>& command);
    void end();

    std::string name_;
    TempDir folder_{"pwproxy"};
    std::filesystem::path output_path_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace pw_test
