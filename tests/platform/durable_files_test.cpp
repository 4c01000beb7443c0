/*
 * Tests the file operations behind writing a file under a temporary name and then putting it in
 * place: flushing, renaming over an existing file, and claims that keep others out meanwhile. A
 * FileClaim holds its claim until it is released, destroyed or moved from. The tests also check
 * that a claimed file can still be written, renamed and removed.
 */
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

TEST(DurableFilesTest, FlushAndRenameKeepTheContentsUnderTheNewName) {
    pw_test::TempDir dir;
    // The non-ASCII names check that paths built from UTF-8 reach the system calls intact.
    const fs::path from = dir / platform::path_from_utf8("Über.part");
    const fs::path to = dir / platform::path_from_utf8("Über.dat");
    pw_test::write_file(from, "new contents");
    pw_test::write_file(to, "old contents");

    // The flush comes before the rename, so that the new name does not come to stand for contents
    // that are not yet on disk.
    platform::flush_file_to_disk(from);
    platform::rename_durably(from, to);

    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(pw_test::read_file(to), "new contents") << "the file of the new name is replaced";

    EXPECT_THROW(platform::flush_file_to_disk(dir / "missing"), fs::filesystem_error);
    EXPECT_THROW(platform::rename_durably(dir / "missing", dir / "other"), fs::filesystem_error);
    // A failed rename must not leave anything behind under the target name.
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST(FileClaimsTest, AClaimKeepsOthersOutUntilItIsReleased) {
    pw_test::TempDir dir;
    const fs::path file = dir / "copy.part";

    platform::FileClaim claim = platform::create_claimed_file(file);
    EXPECT_TRUE(claim.held());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    // Creating throws when the file exists, whereas try_claim_file reports a refusal as an empty
    // optional.
    EXPECT_THROW(platform::create_claimed_file(file), fs::filesystem_error) << "the file must be new";
    // A lock owned by the process as a whole would be granted again here, so the claim has to
    // exclude its own process too.
    EXPECT_FALSE(platform::try_claim_file(file)) << "claimed in this very process";

    // Another descriptor of the file opened and closed (as SQLite does with its own) leaves the
    // claim in place: closing a descriptor drops byte-range locks, which a claim must not be.
    { std::ofstream(file, std::ios::binary | std::ios::app) << "written by another handle"; }
    EXPECT_FALSE(platform::try_claim_file(file));

    // Moved from, the claim lives on in its new owner.
    platform::FileClaim moved = std::move(claim);
    // A moved-from claim has a defined state: it holds nothing, so its destruction does not end
    // the claim of the new owner.
    EXPECT_FALSE(claim.held());
    EXPECT_FALSE(platform::try_claim_file(file));

    moved.release();
    EXPECT_FALSE(moved.held());
    std::optional<platform::FileClaim> again = platform::try_claim_file(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->held());

    EXPECT_FALSE(platform::try_claim_file(dir / "missing")) << "a file that is gone is no one's";
}

TEST(FileClaimsTest, AClaimedFileCanBeRenamedAndRemoved) {
    pw_test::TempDir dir;
    const fs::path part = dir / "copy.part";
    const fs::path done = dir / "copy.dat";
    // Held through the write, flush and rename below, which all go through other handles. On
    // Windows the claim's own handle must therefore share write and delete access.
    const platform::FileClaim writing = platform::create_claimed_file(part);
    pw_test::write_file(part, "contents");

    platform::flush_file_to_disk(part);
    platform::rename_durably(part, done);
    EXPECT_EQ(pw_test::read_file(done), "contents");

    const fs::path left = dir / "left.part";
    { const platform::FileClaim killed = platform::create_claimed_file(left); }
    // Destroying the claim above released it but left the file, as when a writer stops midway. A
    // leftover can thus be told from a file in use: only the leftover can be claimed, and then
    // removed.
    std::optional<platform::FileClaim> cleaning = platform::try_claim_file(left);
    ASSERT_TRUE(cleaning);
    EXPECT_TRUE(fs::remove(left));
    // Windows removes the name once the last handle, the claim's, is closed.
    cleaning.reset();
    EXPECT_FALSE(fs::exists(left));
}
