/*
 * Takes UTF-8 names through a path and back and then onto the disk, and checks that the running
 * program finds its own folder.
 */
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

TEST(PathsTest, Utf8RoundTripsThroughPathsAndReachesTheFileSystem) {
    pw_test::TempDir dir;
    std::vector<std::string> names = {"plain.txt", "Über Straße.txt", "ノート.md", "emoji 📝.txt", "a'b.txt"};
#ifndef _WIN32
    names.push_back("a'b\"c.txt");  // Windows allows no " in a file name
#endif
    for (const std::string& name : names) {
        const fs::path path = platform::path_from_utf8(name);
        EXPECT_EQ(platform::path_to_utf8(path), name);
        // (gtest as packaged cannot print a u8string, so compare without it)
        EXPECT_TRUE(path.u8string() == std::u8string(name.begin(), name.end())) << name;

        pw_test::write_file(dir.path() / path, name);
        // Listing the folder shows the name that was really stored. Opening the file by the same
        // path would succeed even if the name had been garbled on the way.
        bool listed = false;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            listed = listed || platform::path_to_utf8(entry.path().filename()) == name;
        EXPECT_TRUE(listed) << name;
    }
}

TEST(PathsTest, ExecutableDirHoldsTheRunningTest) {
    const fs::path dir = platform::executable_dir();
    EXPECT_TRUE(dir.is_absolute());
    // Tied to the name of the test program: building it as anything but platform_tests makes this
    // fail.
    EXPECT_TRUE(fs::exists(dir / "platform_tests") || fs::exists(dir / "platform_tests.exe")) << dir;
}
