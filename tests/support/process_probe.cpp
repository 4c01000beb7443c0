// A small program that the process tests start, built for every system the tests run on. It tells
// the test what it was given (arguments, working folder, descriptors or handles) and builds the
// process trees the tests look at.
//
//   process_probe                          writes its id to "probe-started.pid" in its folder, sleeps
//   process_probe sleep                    sleeps (a minute at most)
//   process_probe exit                     ends at once
//   process_probe record FILE STAY HANDLE ARGS...
//                                          writes what it was given to FILE, one line of standard
//                                          output and one of standard error; STAY "1" then sleeps;
//                                          HANDLE (or "-") is a handle or descriptor number to try
//   process_probe tree FILE                starts two children, the first of which starts a child
//                                          of its own, writes "child child grandchild" ids to FILE
//   process_probe tree-child FILE          starts one sleeping child, writes its id to FILE
//   process_probe detach FILE LOG ARGS...  starts itself detached with ARGS and LOG, writes the id
//                                          to FILE and ends
//   process_probe app FILE PROGRAM ARGS... a stand-in application: starts two sleeping children,
//                                          then PROGRAM with ARGS ("{app-pid}" becomes its own id),
//                                          writes "child child program" ids to FILE, sleeps
//
// Copied under the installer's name ("Tidemover"), it stands in for the installer: whatever its
// arguments, it records them as "record" does, its own path first, into "installer-record.txt" in
// its working folder (the handle to try comes from PW_PROBE_HANDLE, when set), then sleeps.
//
// Files are written under another name and renamed, so a test never reads half of one.

#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace {

constexpr auto longest_sleep = std::chrono::seconds{60};

void write_whole(const fs::path& path, const std::string& text) {
    const fs::path part = fs::path(path) += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(part, path);
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string wait_for(const fs::path& path) {
    for (int i = 0; i < 3000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    return read_whole(path);
}

fs::path self() {
    return platform::process_executable(platform::current_process_id());
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// "std N TARGET" for the standard three, "fds ..." for every open descriptor (POSIX), and whether
// the handle or descriptor the test named can be used here.
std::string describe_handles(const std::string& handle) {
    std::ostringstream text;
#ifdef _WIN32
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE h = ::GetStdHandle(ids[i]);
        const char* kind = "none";
        if (h && h != INVALID_HANDLE_VALUE) {
            switch (::GetFileType(h)) {
            case FILE_TYPE_CHAR: kind = "char"; break;
            case FILE_TYPE_DISK: kind = "disk"; break;
            case FILE_TYPE_PIPE: kind = "pipe"; break;
            default: kind = "other"; break;
            }
        }
        text << "std " << i << " " << kind << "\n";
    }
    if (handle != "-") {
        DWORD flags = 0;
        const auto value = static_cast<std::uintptr_t>(std::stoull(handle));
        text << "handle " << (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "usable" : "unusable")
             << "\n";
    }
#else
    for (int i = 0; i < 3; ++i) {
        std::error_code ec;
        text << "std " << i << " " << fs::read_symlink("/proc/self/fd/" + std::to_string(i), ec).native() << "\n";
    }
    text << "fds";
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        std::vector<int> open;
        while (const dirent* entry = ::readdir(fds)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && std::stoi(name) != ::dirfd(fds))
                open.push_back(std::stoi(name));
        }
        ::closedir(fds);
        std::sort(open.begin(), open.end());
        for (const int fd : open)
            text << " " << fd;
    }
    text << "\n";
    if (handle != "-")
        text << "handle " << (::fcntl(std::stoi(handle), F_GETFD) >= 0 ? "usable" : "unusable") << "\n";
#endif
    return text.str();
}

int record_run(const fs::path& file, bool stay, const std::string& handle, const std::vector<std::string>& recorded) {
    std::ostringstream text;
    text << "pid " << platform::current_process_id() << "\n";
    text << "cwd " << platform::path_to_utf8(fs::current_path()) << "\n";
    for (const std::string& arg : recorded)
        text << "arg " << hex(arg) << "\n";
    text << describe_handles(handle);
    std::fputs("probe out\n", stdout);
    std::fflush(stdout);
    std::fputs("probe err\n", stderr);
    std::fflush(stderr);
    write_whole(file, text.str());
    if (stay)
        std::this_thread::sleep_for(longest_sleep);
    return 0;
}

int record(const std::vector<std::string>& args) {
    // args: record FILE STAY HANDLE ARGS...
    return record_run(platform::path_from_utf8(args[1]), args[2] == "1", args[3],
                      std::vector<std::string>(args.begin() + 4, args.end()));
}

bool runs_as_installer(const std::vector<std::string>& all_args) {
    return !all_args.empty() && platform::path_from_utf8(all_args[0]).stem() == "Tidemover";
}

int record_as_installer(const std::vector<std::string>& all_args) {
    const char* handle = std::getenv("PW_PROBE_HANDLE");
    return record_run("installer-record.txt", true, handle && *handle ? handle : "-", all_args);
}

platform::ProcessId start_self(const std::vector<std::string>& args) {
    return platform::start_hidden(self(), args, fs::current_path());
}

int run(const std::vector<std::string>& args) {
    const std::string mode = args.empty() ? "" : args[0];
    if (mode.empty()) {
        write_whole("probe-started.pid", std::to_string(platform::current_process_id()));
        std::this_thread::sleep_for(longest_sleep);
        return 0;
    }
    if (mode == "sleep") {
        std::this_thread::sleep_for(longest_sleep);
        return 0;
    }
    if (mode == "exit")
        return 0;
    if (mode == "record" && args.size() >= 4)
        return record(args);
    if (mode == "tree" && args.size() == 2) {
        const std::string child_file = args[1] + ".child";
        const platform::ProcessId first = start_self({"tree-child", child_file});
        const platform::ProcessId second = start_self({"sleep"});
        const std::string grandchild = wait_for(platform::path_from_utf8(child_file));
        write_whole(platform::path_from_utf8(args[1]),
                    std::to_string(first) + " " + std::to_string(second) + " " + grandchild);
        std::this_thread::sleep_for(longest_sleep);
        return 0;
    }
    if (mode == "tree-child" && args.size() == 2) {
        write_whole(platform::path_from_utf8(args[1]), std::to_string(start_self({"sleep"})));
        std::this_thread::sleep_for(longest_sleep);
        return 0;
    }
    if (mode == "detach" && args.size() >= 3) {
        const std::vector<std::string> rest(args.begin() + 3, args.end());
        const platform::ProcessId child =
            platform::start_detached(self(), rest, fs::current_path(), platform::path_from_utf8(args[2]));
        write_whole(platform::path_from_utf8(args[1]), std::to_string(child));
        return 0;
    }
    if (mode == "app" && args.size() >= 3) {
        const platform::ProcessId first = start_self({"sleep"});
        const platform::ProcessId second = start_self({"sleep"});
        std::vector<std::string> rest(args.begin() + 3, args.end());
        for (std::string& arg : rest)
            if (arg == "{app-pid}")
                arg = std::to_string(platform::current_process_id());
        const platform::ProcessId program =
            platform::start_hidden(platform::path_from_utf8(args[2]), rest, fs::current_path());
        write_whole(platform::path_from_utf8(args[1]),
                    std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(program));
        std::this_thread::sleep_for(longest_sleep);
        return 0;
    }
    std::fprintf(stderr, "process_probe: unknown mode\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args = platform::program_arguments(argc, argv);
        if (runs_as_installer(args))
            return record_as_installer(args);
        if (!args.empty())
            args.erase(args.begin());
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "process_probe: %s\n", e.what());
        return 1;
    }
}
