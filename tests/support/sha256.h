#pragma once

// SHA-256 of bytes or of a file, as 64 lower-case hex digits: tests compare a downloaded file with
// its source by it, on every platform the tests run on.

#include <filesystem>
#include <string>
#include <string_view>

namespace pw_test {

std::string sha256_hex(std::string_view bytes);
// Throws std::runtime_error when the file cannot be read.
std::string sha256_hex_of_file(const std::filesystem::path& path);

}  // namespace pw_test
