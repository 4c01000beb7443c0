/*
 * Runs a real proxy program, microsocks or tinyproxy, as a child process on a loopback port for as
 * long as a ProxyServer object lives. The constructor picks a free port, builds the command line
 * for it and starts the program, repeating this with another port until a connection is accepted.
 * The program's standard output and error go to one file in the object's folder, which tests
 * search or wait on to see what the proxy logged. The process id is shared by starting and ending:
 * it is positive only while there is a child still to be reaped.
 */
#include "support/proxy_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pw_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// With the waits below, a program that never listens and ignores SIGTERM holds the constructor for
// about 5 * (10 + 5) = 75 seconds before it throws.
constexpr int kStartTries = 5;
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kEndWait = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(10);

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port of 127.0.0.1 that was free a moment ago; the program is then started on it.
int free_loopback_port() {
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        throw std::runtime_error("Could not make a socket to find a free port.");
    // Port 0 lets the kernel choose; getsockname() then tells which port it chose.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    bool found = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(sock);
    if (!found)
        throw std::runtime_error("Could not find a free port on 127.0.0.1.");
    return ntohs(address.sin_port);
}

// Tells only that something listens on the port, not that it is the program just started;
// start_on() therefore also checks that its child is alive.
bool port_accepts(int port) {
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    sockaddr_in address = loopback(port);
    bool accepted = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(sock);
    return accepted;
}

std::vector<std::string> microsocks_command(int port, const fs::path&, const std::optional<ProxyServer::BasicAuth>&) {
    return {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
}

std::vector<std::string> tinyproxy_command(int port, const fs::path& folder,
                                           const std::optional<ProxyServer::BasicAuth>& auth) {
    // "Connect" is the level that logs each request line, CONNECT included. Run as root, tinyproxy
    // warns that no user is set and carries on.
    std::string config = "Port " + std::to_string(port) +
                         "\n"
                         "Listen 127.0.0.1\n"
                         "Allow 127.0.0.1\n"
                         "LogLevel Connect\n"
                         "Timeout 30\n";
    // Without this line tinyproxy asks for no credentials. User and password are separated by a
    // space, so neither may contain one.
    if (auth)
        config += "BasicAuth " + auth->user + " " + auth->password + "\n";
    const fs::path config_path = folder / "tinyproxy.conf";
    write_file(config_path, config);
    return {"tinyproxy", "-d", "-c", config_path.string()};
}

}  // namespace

std::unique_ptr<ProxyServer> ProxyServer::microsocks() {
    return std::unique_ptr<ProxyServer>(new ProxyServer("microsocks", &microsocks_command, std::nullopt));
}

std::unique_ptr<ProxyServer> ProxyServer::tinyproxy(const std::optional<BasicAuth>& auth) {
    return std::unique_ptr<ProxyServer>(new ProxyServer("tinyproxy", &tinyproxy_command, auth));
}

// If this throws, the destructor does not run, so start_on() must leave no child behind whenever
// it fails.
ProxyServer::ProxyServer(std::string name, CommandFor command, const std::optional<BasicAuth>& auth)
    : name_(std::move(name)), output_path_(folder_ / "output.log") {
    // Another process may take the free port before the program binds it: then try another.
    for (int attempt = 0; attempt < kStartTries; ++attempt) {
        const int port = free_loopback_port();
        if (start_on(port, command(port, folder_.path(), auth))) {
            port_ = port;
            return;
        }
    }
    throw std::runtime_error(name_ + " did not start listening on 127.0.0.1. Its output:\n" + output());
}

ProxyServer::~ProxyServer() {
    end();
}

bool ProxyServer::start_on(int port, const std::vector<std::string>& command) {
    // Appending keeps the output of earlier attempts, so the error thrown after the last one shows
    // them all.
    int out = ::open(output_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        throw std::runtime_error("Could not open the output file of " + name_ + ".");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lack the close-on-exec flag that `out` has, so they stay open in the
    // program.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    // The test process holds sockets of its own servers: the program must not keep them open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The pointers refer to the strings in `command`, which must outlive the spawn call.
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    // posix_spawnp() returns the error number itself and does not set errno.
    if (rc != 0)
        throw std::runtime_error(name_ + " could not be started: " + std::strerror(rc));
    pid_ = pid;

    const auto deadline = Clock::now() + kStartWait;
    while (Clock::now() < deadline) {
        // Connect first, then check for an exit: if another process owns the port, the connection
        // succeeds although our program has ended, and the exit must win.
        const bool accepts = port_accepts(port);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;  // it ended, most likely because the port was taken
            return false;
        }
        if (accepts)
            return true;
        std::this_thread::sleep_for(kPollStep);
    }
    // Still running but not listening: it is stopped here, before the next attempt overwrites
    // pid_.
    end();
    return false;
}

// Asks with SIGTERM, then forces with SIGKILL after kEndWait, and reaps the child either way so no
// zombie remains. Calling it again does nothing.
void ProxyServer::end() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kEndWait;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    // Once reaped, the id may be reused by the system, so a later call must not signal it.
    pid_ = -1;
}

std::string ProxyServer::url(std::string_view scheme, std::string_view userinfo) const {
    std::string url(scheme);
    url += "://";
    if (!userinfo.empty()) {
        url += userinfo;
        url += "@";
    }
    return url + "127.0.0.1:" + std::to_string(port_);
}

std::string ProxyServer::output() const {
    std::error_code ec;
    if (!fs::exists(output_path_, ec))
        return {};
    return read_file(output_path_);
}

std::size_t ProxyServer::count_in_output(std::string_view text) const {
    const std::string all = output();
    std::size_t count = 0;
    // An empty text would be found at the same place forever, since the search advances by its
    // length.
    if (text.empty())
        return count;
    // Matches do not overlap: "aa" is counted twice in "aaaa".
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

// Reads the whole file anew at each step and looks at least once, even with a zero timeout. Output
// from before the call counts too; an empty text waits out the timeout and gives false.
bool ProxyServer::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (count_in_output(text) == 0) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

}  // namespace pw_test
