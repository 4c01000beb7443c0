#pragma once

#include <filesystem>
#include <string>

namespace pw_test {

// A fresh folder for one test, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "pwtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for fixtures; they throw on failure.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace pw_test
