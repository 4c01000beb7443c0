/*
 * Builds small folder trees, removes them and looks at what is left. The result tells whether the
 * path is gone afterwards, so a path that never existed counts as a success. POSIX runs check that
 * links are removed without being followed, and Windows runs check that one locked file does not
 * stop the rest from going.
 */
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace {

// Covers the shapes a removal has to handle: nested folders, an empty one, files at several depths
// and non-ASCII names. The first call also creates `top` itself.
void make_tree(const fs::path& top) {
    fs::create_directories(top / platform::path_from_utf8("Über/deep/deeper"));
    fs::create_directories(top / "empty");
    pw_test::write_file(top / "a.txt", "a");
    pw_test::write_file(top / platform::path_from_utf8("Über/b.txt"), "b");
    pw_test::write_file(top / platform::path_from_utf8("Über/deep/deeper/c.txt"), "c");
}

}  // namespace

TEST(RemoveTreeTest, RemovesAFolderTreeAFileAndCountsAMissingPathAsRemoved) {
    pw_test::TempDir dir;
    make_tree(dir / "tree");
    pw_test::write_file(dir / "single.txt", "x");

    EXPECT_TRUE(platform::remove_tree(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(platform::remove_tree(dir / "single.txt"));
    EXPECT_FALSE(fs::exists(dir / "single.txt"));
    EXPECT_TRUE(platform::remove_tree(dir / "never there"));
}

#ifndef _WIN32
// Symbolic links are made only by privileged Windows accounts; the POSIX run shows the rule.
TEST(RemoveTreeTest, RemovesLinksThemselvesAndNeverWhatTheyPointAt) {
    pw_test::TempDir dir;
    make_tree(dir / "outside");
    make_tree(dir / "tree");
    // Links are tried in both positions, as entries met on the way down and, with "top link", as
    // the very path to be removed.
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "folder link");
    fs::create_symlink(dir / "outside" / "a.txt", dir / "tree" / "file link");
    fs::create_directory_symlink(dir / "outside", dir / "top link");

    EXPECT_TRUE(platform::remove_tree(dir / "tree"));
    // symlink_status does not follow links, so a link left behind would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    EXPECT_TRUE(platform::remove_tree(dir / "top link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top link")));
    EXPECT_EQ(pw_test::read_file(dir / "outside" / "a.txt"), "a");
    // This file could be reached only by going through a folder link and then down, so it shows
    // that neither call did so.
    EXPECT_EQ(pw_test::read_file(dir / platform::path_from_utf8("outside/Über/deep/deeper/c.txt")), "c");
}
#else
// A file held open without delete sharing cannot go; everything around it still does.
TEST(RemoveTreeTest, GoesOnPastAnEntryThatCannotBeRemoved) {
    pw_test::TempDir dir;
    make_tree(dir / "tree");
    const fs::path held = dir / platform::path_from_utf8("tree/Über/held.txt");
    // Has to stay open across the first removal, because the open handle is what blocks the file.
    std::ofstream holder(held);
    holder << "held";
    holder.flush();

    EXPECT_FALSE(platform::remove_tree(dir / "tree"));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(dir / "tree" / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "tree" / "empty"));
    EXPECT_FALSE(fs::exists(dir / platform::path_from_utf8("tree/Über/deep")));
    holder.close();
    // A tree left half removed can be passed in again, and the second call finishes the job once
    // the file is free.
    EXPECT_TRUE(platform::remove_tree(dir / "tree"));
}
#endif
