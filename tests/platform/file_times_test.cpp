#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace chr = std::chrono;
namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using platform::FileTime;

namespace {

FileTime at(std::int64_t microseconds_since_1970) {
    return FileTime{chr::microseconds{microseconds_since_1970}};
}

}  // namespace

TEST(FileTimesTest, ModificationTimeRoundTripsWithFractions) {
    pw_test::TempDir dir;
    const fs::path file = dir / platform::path_from_utf8("Über.txt");
    pw_test::write_file(file, "x");

    const FileTime cases[] = {
        at(1'709'283'005'123'456),  // 2024-03-01 08:50:05.123456
        at(1'709'283'005'000'000),  // a whole second
        at(1),                      // just after 1970
        at(-1'500'000),             // before 1970, with a fraction
        at(4'102'444'800'999'999),  // 2100-01-01, the last microsecond of a second
    };
    for (const FileTime modification : cases) {
        const FileTime access = modification - chr::hours{30};
        platform::set_file_times(file, access, modification);
        EXPECT_EQ(platform::file_modification_time(file), modification)
            << modification.time_since_epoch().count();
#ifndef _WIN32
        // The file system itself reports the same instant. (Not on Windows: mingw's libstdc++ reads
        // file times through _wstat64, in whole seconds from 1970 on.)
        const auto seen = chr::file_clock::to_sys(fs::last_write_time(file));
        EXPECT_EQ(chr::floor<chr::microseconds>(seen), modification);
#endif
    }
}

TEST(FileTimesTest, FoldersTakeTimesToo) {
    pw_test::TempDir dir;
    const fs::path folder = dir / "sub";
    fs::create_directory(folder);
    platform::set_file_times(folder, at(1'000'000'000'500'000), at(1'000'000'000'250'000));
    EXPECT_EQ(platform::file_modification_time(folder), at(1'000'000'000'250'000));
}

TEST(FileTimesTest, AMissingFileIsAnError) {
    pw_test::TempDir dir;
    EXPECT_THROW(platform::set_file_times(dir / "missing", at(0), at(0)), fs::filesystem_error);
    EXPECT_THROW(platform::file_modification_time(dir / "missing"), fs::filesystem_error);
}
