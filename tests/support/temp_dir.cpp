/*
 * Gives each test a folder of its own and moves whole files to and from strings as raw bytes. The
 * constructor either sets path_ to a folder it has just created or throws, so the destructor
 * deletes nothing that was there before.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace pw_test {

TempDir::TempDir(const std::string& prefix) {
    // Test folders only: the name needs to be unique, not secret.
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / (prefix + "-" + std::to_string(rd()));
        std::error_code ec;
        // An existing folder yields false, so a clash of names leads to another number and not to
        // a shared folder.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a temporary test folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again so a test that took rights away does not leave debris.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code ignore;
        // Changing rights follows links, so a link could alter its target outside the folder.
        if (!it->is_symlink(ignore))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignore);
    }
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in the check below.
    out.close();
    if (!out)
        throw std::runtime_error("could not write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("could not read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pw_test
