/*
 * Checks the per-user temporary folder under TMPDIR: it is created private, reused, tightened when
 * its mode is too open, and refused when something else stands in its place. The fixture points
 * TMPDIR at an empty folder, each test prepares the expected path as it needs, and then
 * user_temp_dir is called. Modes and owners are read without following links, so the entry itself
 * is judged.
 */
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace {

// Points TMPDIR at a fresh folder for one test.
class UserTempDirTest : public ::testing::Test {
protected:
    // The old value is kept as an optional, so that TearDown can tell a variable that was unset
    // from one that was empty.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR"))
            old_tmpdir_ = old;
        ::setenv("TMPDIR", base_.path().c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // The name holds the effective user id, so user 1000 gets pagewell-1000 and users who share a
    // temporary directory do not collide.
    fs::path expected() const { return base_.path() / ("pagewell-" + std::to_string(::geteuid())); }

    static struct stat lstat_of(const fs::path& path) {
        struct stat info{};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }

    // The refusal names the folder, so the user can see what is wrong.
    void expect_refused(const std::string& why) {
        // Written out because EXPECT_THROW cannot look at the message. An exception of another
        // kind leaves this function and fails the test.
        try {
            platform::user_temp_dir();
            ADD_FAILURE() << "accepted " << why;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(expected().string()), std::string::npos) << e.what();
        }
    }

    pw_test::TempDir base_;
    std::optional<std::string> old_tmpdir_;
};

}  // namespace

TEST_F(UserTempDirTest, CreatesAPrivateFolderAndKeepsItAcrossCalls) {
    // The umask belongs to the whole process, so it is put back right after the call, before any
    // check can end the test.
    const mode_t old_umask = ::umask(0);  // a permissive umask must not widen the folder
    const fs::path first = platform::user_temp_dir();
    ::umask(old_umask);

    EXPECT_EQ(first, expected());
    const struct stat info = lstat_of(first);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask 07777 takes in the set-id and sticky bits too, so the mode has to be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // The file would be lost if the second call made the folder anew.
    pw_test::write_file(first / "kept.txt", "kept");
    EXPECT_EQ(platform::user_temp_dir(), first);
    EXPECT_EQ(pw_test::read_file(first / "kept.txt"), "kept");
}

TEST_F(UserTempDirTest, TightensTheModeOfItsOwnLooseFolder) {
    fs::create_directory(expected());
    ::chmod(expected().c_str(), 0777);
    EXPECT_EQ(platform::user_temp_dir(), expected());
    // A folder of our own with the wrong mode is repaired, not refused.
    EXPECT_EQ(lstat_of(expected()).st_mode & 07777, 0700u);
}

TEST_F(UserTempDirTest, RefusesALinkEvenToAFolderOfOurs) {
    // The target belongs to the same user and has mode 0755, so a chmod that followed the link
    // would show as 0700 in the last check.
    const fs::path target = base_.path() / "elsewhere";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0755);
    fs::create_directory_symlink(target, expected());

    expect_refused("a symbolic link");
    EXPECT_TRUE(fs::is_symlink(expected()));
    EXPECT_EQ(lstat_of(target).st_mode & 07777, 0755u);  // the link's target was not touched
}

TEST_F(UserTempDirTest, RefusesAFile) {
    pw_test::write_file(expected(), "not a folder");
    expect_refused("a regular file");
}

TEST_F(UserTempDirTest, RefusesAFolderOwnedBySomeoneElse) {
    // Only root may give a folder away, so other users cannot set up this case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    fs::create_directory(expected());
    ::chmod(expected().c_str(), 0777);
    ASSERT_EQ(::chown(expected().c_str(), 65534, 65534), 0);

    expect_refused("a folder of user 65534");
    const struct stat info = lstat_of(expected());
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0777u);  // not ours to change
}

TEST_F(UserTempDirTest, ReportsAMissingTemporaryDirectory) {
    ::setenv("TMPDIR", (base_.path() / "missing").c_str(), 1);
    // The temporary directory itself is not created on demand; only the folder inside it is.
    EXPECT_THROW(platform::user_temp_dir(), std::runtime_error);
}

TEST_F(UserTempDirTest, FallsBackToTmpWithoutTmpdir) {
    ::unsetenv("TMPDIR");
    // This call works in the real /tmp, outside the fixture's folder. An empty TMPDIR, tried next,
    // counts as unset.
    EXPECT_EQ(platform::user_temp_dir().parent_path(), fs::path("/tmp"));
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform::user_temp_dir().parent_path(), fs::path("/tmp"));
}
