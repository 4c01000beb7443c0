// Starting processes on POSIX systems, from a program that may run several threads: posix_spawn
// never runs our code between fork and exec, so no lock held by another thread can be inherited.

#include "platform/processes.h"
#include "platform/posix/descriptor.h"

#include <cerrno>
#include <optional>
#include <csignal>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// Starts a program in a session of its own, with its input from /dev/null and its output sent to a
// log or to /dev/null. start_detached opens the log and start_hidden passes -1 instead; both hand
// over to spawn, which prepares the file actions and attributes, builds the argument list and
// returns the child's id without waiting for it. The child gets this process's environment. The
// descriptors opened here are the parent's own and close on return, as the child works on copies.
extern char** environ;

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

using posix::FileDescriptor;

// Opens with close-on-exec and moves the descriptor above the standard three: a dup2 onto itself
// would leave close-on-exec set, and the child would lose it.
int open_above_standard(const fs::path& path, int flags, const char* what) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    if (fd > 2)
        return fd;
    // Takes the lowest free descriptor from 3 up. If standard input was closed, open may have
    // returned 0: the file moves to 3, say, and 0 is closed again.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    if (moved < 0)
        throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
    return moved;
}

// The posix_spawn family returns its error number instead of setting errno, so rc itself is the
// code to report.
void check(int rc, const char* what) {
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), what);
}

// Pairs init with destroy, so a step that throws in spawn still frees the list. Copying is deleted
// because two copies would destroy the same list.
class FileActions {
public:
    FileActions() { check(::posix_spawn_file_actions_init(&actions_), "cannot prepare a process start"); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class Attributes {
public:
    Attributes() { check(::posix_spawnattr_init(&attributes_), "cannot prepare a process start"); }
    ~Attributes() { ::posix_spawnattr_destroy(&attributes_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

ProcessId spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                int output_fd) {
    // The working folder changes before the program is looked up, so its path must not depend on it.
    const fs::path absolute_program = fs::absolute(program);
    const FileDescriptor null_input(open_above_standard("/dev/null", O_RDONLY, "cannot open the null device"));
    std::optional<FileDescriptor> null_output;
    // A negative output_fd means the output is discarded. null_output is declared outside this
    // block because output_fd only borrows its descriptor, which must stay open until the process
    // is started.
    if (output_fd < 0) {
        null_output.emplace(open_above_standard("/dev/null", O_WRONLY, "cannot open the null device"));
        output_fd = null_output->get();
    }

    FileActions actions;
    // The child carries out these actions in the order they are added. Descriptors 0, 1 and 2 must
    // be filled before everything from 3 up is closed, because their sources are up there.
    check(::posix_spawn_file_actions_adddup2(actions.get(), null_input.get(), 0), "cannot prepare a process start");
    check(::posix_spawn_file_actions_adddup2(actions.get(), output_fd, 1), "cannot prepare a process start");
    check(::posix_spawn_file_actions_adddup2(actions.get(), output_fd, 2), "cannot prepare a process start");
    check(::posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str()), "cannot prepare a process start");
    // Descriptors that another thread opened without close-on-exec must not leak into the child.
    check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3), "cannot prepare a process start");

    Attributes attributes;
    // A signal mask and ignored signals survive exec, so the child would otherwise inherit those
    // of the calling thread and this process. It starts with nothing blocked and default handling
    // instead.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t every_signal;
    sigfillset(&every_signal);
    // The handling of these two signals cannot be changed, so they are left out of the set to
    // reset.
    sigdelset(&every_signal, SIGKILL);
    sigdelset(&every_signal, SIGSTOP);
    // The mask and the default set below count only when their flags are given here.
    check(::posix_spawnattr_setflags(attributes.get(),
                                     POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
          "cannot prepare a process start");
    check(::posix_spawnattr_setsigmask(attributes.get(), &no_signals), "cannot prepare a process start");
    check(::posix_spawnattr_setsigdefault(attributes.get(), &every_signal), "cannot prepare a process start");

    std::vector<std::string> texts;
    // argv will point into these strings, so texts must not grow once the pointers are taken: a
    // reallocation would leave them dangling.
    texts.reserve(args.size() + 1);
    texts.push_back(absolute_program.native());
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, absolute_program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "cannot start " + absolute_program.native());
    return pid;
}

}  // namespace

ProcessId start_detached(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                         const fs::path& log) {
    // Earlier contents of the log are kept, and each write goes to its end, also when several
    // processes share the file.
    const FileDescriptor output(open_above_standard(log, O_WRONLY | O_APPEND | O_CREAT, "cannot open the log"));
    return spawn(program, args, folder, output.get());
}

ProcessId start_hidden(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder) {
    return spawn(program, args, folder, -1);
}

fs::path command_interpreter() {
    return "/bin/sh";
}

ProcessId current_process_id() {
    return ::getpid();
}

}  // namespace pagewell::platform
