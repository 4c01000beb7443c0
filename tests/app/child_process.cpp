#include "child_process.h"

#include "support/temp_dir.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace pw_test {

namespace {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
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

    EnvChanges saved;
    for (const auto& [name, value] : env) {
        saved.emplace_back(name, get_env(name));
        set_env(name, value);
    }
    int raw = std::system(command.c_str());
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        set_env(it->first, it->second);

    ChildResult result;
#ifdef _WIN32
    result.status = raw;
#else
    result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.errors = read_file(capture / "stderr");
    return result;
}

}  // namespace pw_test
