// The program's command line and file identity on POSIX systems, where text is UTF-8 already.

#include "platform/program_text.h"

#include <sys/stat.h>

namespace pagewell::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string to_ansi_code_page(std::string_view utf8) {
    return std::string(utf8);
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first{};
    struct stat second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace pagewell::platform
