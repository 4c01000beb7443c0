#pragma once

// A second process on the same database: the helper program store_peer (tests/store/peer), which
// the build puts beside the test program. Locks between processes and a backup killed part-way
// cannot be shown with a second connection of one process.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pw_store_test {

class PeerProcess {
public:
    // Starts store_peer with `args`, its working folder `folder`: the tests pass names relative
    // to it, so no path has to cross a command line.
    PeerProcess(const std::filesystem::path& folder, const std::vector<std::string>& args);
    ~PeerProcess();  // kills the peer when it still runs
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Ends the peer at once, as SIGKILL does (TerminateProcess on Windows), and waits for it.
    void kill();
    // The peer's exit status once it has ended by itself within `timeout`; none otherwise.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();

private:
    struct Native;
    Native* native_;
    std::optional<int> exit_status_;
};

// Waits until `path` exists or `timeout` has passed, and says whether it exists.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout);

}  // namespace pw_store_test
