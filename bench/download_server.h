#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a free port) that serves one file to both sides of the
// download benchmark: every POST or GET gets the file with Content-Length and
// "Accept-Ranges: bytes", and "Range: bytes=a-b" (or "bytes=a-") gets 206 with that slice and its
// Content-Range. The body goes out with sendfile(2) from the page cache, so the server costs as
// little as a server can and the clients' own work decides the times. Connections are kept alive.
// Linux only, like the benchmarks.

#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace pagewell::bench {

class FileServer {
public:
    explicit FileServer(const std::filesystem::path& file);
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;

private:
    struct Connection {
        int socket = -1;
        std::thread thread;
    };

    void accept_loop();
    void serve(int socket) const;

    int file_ = -1;
    long long size_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::list<Connection> connections_;
};

}  // namespace pagewell::bench
