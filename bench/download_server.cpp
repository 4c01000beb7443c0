/*
 * One thread accepts connections and starts a further thread for each, which answers requests in
 * turn until the client closes, asks to close or a step fails. The file descriptor and size are
 * set before the first thread starts and stay fixed, so serving needs no lock. The connection list
 * and the stop flag are shared and guarded by the mutex; a socket of -1 marks a connection whose
 * thread is done and can be joined. The destructor shuts the sockets down to wake blocked threads,
 * joins them, then closes.
 */
#include "download_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace pagewell::bench {

namespace {

// The limit is tested before each read while no blank line has been found, so the buffer can pass
// it by up to one chunk before the connection is dropped.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// send may take only part of the bytes, so the view shrinks until it is empty. An interrupted call
// is repeated; another failure gives false.
bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool send_file(int socket, int file, long long offset, long long length) {
    // sendfile advances this variable and leaves the descriptor's own offset alone, so connections
    // on several threads can share one open file.
    off_t position = static_cast<off_t>(offset);
    while (length > 0) {
        const ssize_t n = ::sendfile(socket, file, &position, static_cast<std::size_t>(std::min<long long>(length, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        // 0 means the file ended before `length` bytes were sent; trying again would loop for
        // ever.
        if (n <= 0) return false;
        length -= n;
    }
    return true;
}

// "bytes=a-b" or "bytes=a-" within the file; nothing for any other form.
std::optional<std::pair<long long, long long>> parse_range(std::string_view value, long long size) {
    value = trim(value);
    if (value.substr(0, 6) != "bytes=") return std::nullopt;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    // A suffix form such as "bytes=-500" has its dash at 0 and is refused, so the client gets the
    // whole file with 200.
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    try {
        const long long first = std::stoll(std::string(value.substr(0, dash)));
        long long last = dash + 1 < value.size() ? std::stoll(std::string(value.substr(dash + 1))) : size - 1;
        if (first < 0 || first > last || first >= size) return std::nullopt;
        // The end is inclusive and cut to the file: of 1000 bytes, "bytes=900-2000" gives 900 to
        // 999, while "bytes=1000-" gives nothing.
        return std::make_pair(first, std::min(last, size - 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

FileServer::FileServer(const std::filesystem::path& file) {
    // A client that closes early (the first request, the probe) must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    file_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (file_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    struct stat info {};
    ::fstat(file_, &info);
    size_ = info.st_size;

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // sin_port stays 0, so bind picks a free port, which getsockname reads back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::system_error(errno, std::generic_category(), "the download server cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last, as the thread uses the listener. The socket already listens, so clients can
    // connect as soon as the constructor returns.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FileServer::~FileServer() {
    {
        // Under the lock a new connection is either in the list, and shut down here, or its
        // acceptor sees stopping_ and closes it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Connection& c : connections_) ::shutdown(c.socket, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    // Once the acceptor has ended nothing adds to or erases from the list, so it can be walked
    // without the lock. Holding the lock here would block connection threads that need it to
    // finish.
    acceptor_.join();
    for (Connection& c : connections_) {
        c.thread.join();
        ::close(c.socket);
    }
    ::close(listener_);
    ::close(file_);
}

std::string FileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FileServer::accept_loop() {
    while (true) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // the listener was shut down
        }
        // Head and body go out in separate calls; with Nagle's algorithm on, a short last segment
        // could wait for the client's acknowledgement.
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(socket);
            return;
        }
        // Finished connections are reaped here, so a long run does not pile up threads.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->socket < 0) {
                // This cannot deadlock although the mutex is held: the thread set -1 under the
                // same mutex and has released it since.
                it->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        Connection& c = connections_.emplace_back();
        c.socket = socket;
        // The reference stays valid while other entries come and go, because a std::list does not
        // move its elements.
        c.thread = std::thread([this, &c, socket] {
            try {
                serve(socket);
            } catch (const std::exception&) {
                // A request we cannot read ends its connection.
            }
            std::lock_guard done(mutex_);
            // Closing and marking happen together under the lock, so the destructor cannot shut
            // down a number the system has already reused. When stopping, the destructor closes
            // the socket after the join.
            if (!stopping_) {
                ::close(socket);
                c.socket = -1;
            }
        });
    }
}

void FileServer::serve(int socket) const {
    std::string buffer;
    char chunk[16 * 1024];
    while (true) {
        // The request's head.
        std::size_t end_of_head;
        // The buffer is searched before reading, since the last read may already have brought the
        // next request.
        while ((end_of_head = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > kMaxHeaderBytes) return;
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string head = buffer.substr(0, end_of_head);
        buffer.erase(0, end_of_head + 4);

        std::size_t line_end = head.find("\r\n");
        const std::string_view request_line = std::string_view(head).substr(0, line_end);
        const std::string method(request_line.substr(0, request_line.find(' ')));
        long long content_length = 0;
        std::string range;
        bool close_after = false;
        // The head was cut before its blank line, so the last field has no line end; find then
        // gives npos and the loop ends after that field.
        while (line_end != std::string::npos) {
            const std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            const std::string_view line =
                std::string_view(head).substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string name = lower(trim(line.substr(0, colon)));
            const std::string_view value = trim(line.substr(colon + 1));
            // A value that is no number throws, which ends the connection in the caller's handler.
            if (name == "content-length") content_length = std::stoll(std::string(value));
            else if (name == "range") range = std::string(value);
            else if (name == "connection") close_after = lower(value) == "close";
        }

        // The request's body (the form) is read and dropped.
        while (static_cast<long long>(buffer.size()) < content_length) {
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        // What remains belongs to the next request; leaving body bytes here would make them read
        // as its head.
        buffer.erase(0, static_cast<std::size_t>(content_length));

        if (method != "POST" && method != "GET") {
            send_all(socket, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        long long first = 0;
        // Both ends are inclusive, hence the + 1 below: "bytes=2-5" of 10 bytes sends 4. An empty
        // file gives -1 and a length of 0.
        long long last = size_ - 1;
        std::string status = "200 OK";
        std::string content_range;
        if (auto slice = parse_range(range, size_)) {
            first = slice->first;
            last = slice->second;
            status = "206 Partial Content";
            content_range = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                            std::to_string(size_) + "\r\n";
        }
        const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\n" +
                                   "Content-Length: " + std::to_string(last - first + 1) + "\r\n" +
                                   "Accept-Ranges: bytes\r\n" + content_range + "\r\n";
        if (!send_all(socket, answer) || !send_file(socket, file_, first, last - first + 1) || close_after) return;
    }
}

}  // namespace pagewell::bench
