/*
 * Runs other programs for the tests, either to completion or beside the test. The blocking way
 * goes through the command shell: it changes this process's own environment for the call, restores
 * it, and reads the child's stderr back from a temporary file. The POSIX-only way builds a
 * separate environment block and spawns directly, so the test's environment stays untouched;
 * started_ and reaped_ then decide whether the process id may still be waited on or killed.
 */
#include "child_process.h"

#include "support/temp_dir.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#include <map>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace pw_test {

namespace {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
    // The runtime removes a variable set to the empty text; the system keeps it, empty.
    if (value && value->empty())
        ::SetEnvironmentVariableA(name.c_str(), "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

std::optional<std::string> get_env(const std::string& name) {
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const EnvChanges& env) {
    TempDir capture("pwchild");
    std::string command = quoted(program.string());
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    command += " 2>" + quoted((capture / "stderr").string());

#ifdef _WIN32
    // cmd /c drops the first and the last quote of a line that holds more than two: one more pair
    // keeps the program's and the file's own.
    command = "\"" + command + "\"";
#endif

    // The child inherits this process's environment, so each old value is kept, nullopt standing
    // for a variable that was not set.
    EnvChanges saved;
    for (const auto& [name, value] : env) {
        saved.emplace_back(name, get_env(name));
        set_env(name, value);
    }
    int raw = std::system(command.c_str());
    // Backwards, so that a name listed twice ends at its first saved value: for A=1 then A=2 the
    // loop writes back 1, then the original.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        set_env(it->first, it->second);

    ChildResult result;
#ifdef _WIN32
    result.status = raw;
#else
    // std::system returns a wait status here, not an exit code; a child ended by a signal gives
    // -1.
    result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.errors = read_file(capture / "stderr");
#ifdef _WIN32
    // The child's text-mode stderr ends its lines with CR LF; the tests compare Linux line ends.
    for (std::size_t at = result.errors.find("\r\n"); at != std::string::npos; at = result.errors.find("\r\n", at))
        result.errors.erase(at, 1);
#endif
    return result;
}

#ifndef _WIN32
RunningChild::RunningChild(std::vector<std::string> args, const EnvChanges& env) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::map<std::string, std::optional<std::string>> changes(env.begin(), env.end());
    std::vector<std::string> vars;
    for (char** var = environ; *var; ++var) {
        const char* equals = std::strchr(*var, '=');
        const std::string name = equals ? std::string(static_cast<const char*>(*var), equals) : std::string(*var);
        if (!changes.contains(name))
            vars.emplace_back(*var);
    }
    // An empty value still yields "NAME=", a variable that is set but empty; nullopt adds nothing,
    // which unsets it.
    for (const auto& [name, value] : changes)
        if (value)
            vars.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& var : vars)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so args must begin with a usable path. The pointers lead
    // into args and vars, which must not change before this call.
    started_ = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
    pid_ = pid;
}

RunningChild::~RunningChild() {
    if (started_ && !reaped_)
        kill_now();
}

bool RunningChild::running() {
    int status = 0;
    // With WNOHANG, 0 means the child still runs. Any other result ends the waiting for good,
    // since a collected process id may be given to another process.
    if (reaped_ || waitpid(pid_, &status, WNOHANG) == 0)
        return !reaped_;
    reaped_ = true;
    return false;
}

int RunningChild::kill_now() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
}
#endif

}  // namespace pw_test
