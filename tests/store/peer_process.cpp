/*
 * Runs the helper program as a child process and follows it to its end, with one implementation on
 * Windows process handles and one on POSIX process ids. The constructor starts the child in the
 * given folder. wait() and kill() both collect its exit status into exit_status_, and running() is
 * a wait() of zero length. Once exit_status_ is set they no longer ask the system, which matters
 * on POSIX, where a collected pid may be given to another process. wait_for_file() works without a
 * PeerProcess and polls for a file, such as one the child creates as a signal.
 */
#include "peer_process.h"

#include "platform/platform.h"

#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "platform/windows/win32.h"
#else
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace pw_store_test {

namespace {

fs::path peer_program() {
#ifdef _WIN32
    return pagewell::platform::executable_dir() / "store_peer.exe";
#else
    return pagewell::platform::executable_dir() / "store_peer";
#endif
}

}  // namespace

#ifdef _WIN32

// The open handle keeps the exit code readable after the process has ended, so only the destructor
// closes it.
struct PeerProcess::Native {
    HANDLE process = nullptr;
};

namespace {

// One argument as CommandLineToArgvW reads it back: quoted, inner quotes and the backslashes
// before them escaped.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1: the reader halves them and takes the quote
        // literally. With one backslash before a quote, three are written. Before another
        // character they stay as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
    // one would escape it and the next argument would run into this one.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

PeerProcess::PeerProcess(const fs::path& folder, const std::vector<std::string>& args) : native_(new Native) {
    std::wstring command = quoted(peer_program().wstring());
    for (const std::string& arg : args) command += L" " + quoted(pagewell::platform::win32::widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
    // program name given, it takes the program from the first quoted argument.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                          &info)) {
        // No destructor runs when a constructor throws, so native_ is freed here.
        delete native_;
        throw std::runtime_error("cannot start store_peer");
    }
    ::CloseHandle(info.hThread);
    native_->process = info.hProcess;
}

PeerProcess::~PeerProcess() {
    if (running()) kill();
    ::CloseHandle(native_->process);
    delete native_;
}

// Gives 137 as the exit code, the value the POSIX branch computes for SIGKILL (128 + 9).
// Termination is asynchronous, so the code is read only after the wait.
void PeerProcess::kill() {
    if (exit_status_) return;
    ::TerminateProcess(native_->process, 137);
    ::WaitForSingleObject(native_->process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(native_->process, &code);
    exit_status_ = static_cast<int>(code);
}

std::optional<int> PeerProcess::wait(std::chrono::milliseconds timeout) {
    if (exit_status_) return exit_status_;
    if (::WaitForSingleObject(native_->process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(native_->process, &code);
    exit_status_ = static_cast<int>(code);
    return exit_status_;
}

#else

struct PeerProcess::Native {
    pid_t pid = 0;
};

PeerProcess::PeerProcess(const fs::path& folder, const std::vector<std::string>& args) : native_(new Native) {
    std::vector<std::string> argv_text{peer_program().string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, which must be complete before they are taken and must
    // outlive the spawn.
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child only; the test program keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The error comes back as the return value, not in errno.
    const int rc = posix_spawn(&native_->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        delete native_;
        throw std::runtime_error("cannot start store_peer");
    }
}

PeerProcess::~PeerProcess() {
    if (running()) kill();
    delete native_;
}

void PeerProcess::kill() {
    if (exit_status_) return;
    ::kill(native_->pid, SIGKILL);
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would stay 0 and read as a normal
    // exit with 0.
    while (waitpid(native_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> PeerProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_status_) {
        int status = 0;
        const pid_t done = waitpid(native_->pid, &status, WNOHANG);
        if (done == native_->pid) {
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Checked after the poll, so a timeout of 0 still asks once.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exit_status_;
}

#endif

bool PeerProcess::running() {
    // Collects the exit status as a side effect when the peer has ended.
    return !wait(std::chrono::milliseconds(0));
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::error_code ec;
        // With the error code, a failing lookup counts as "not there yet" instead of throwing.
        if (fs::exists(path, ec)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace pw_store_test
