// The check of a downloaded update archive before the program hands it to the installer.

#include "updates/archive_check.h"

#include "service/download_errors.h"
#include "support/temp_dir.h"
#include "uninstallable_archives.h"
#include "zip_of_zeros.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using pagewell::updates::check_zip_members;
using pagewell::updates::has_zip_end_record;

TEST(ArchiveCheckTest, WhatTheInstallerWouldNotInstallIsAnIncompleteDownload) {
    pw_test::TempDir dir{"pwcheck"};
    const fs::path archive = dir / "update";
    for (const pw_update_test::UninstallableArchive& c : pw_update_test::uninstallable_archives()) {
        SCOPED_TRACE(c.what);
        pw_test::write_file(archive, c.bytes);
        EXPECT_TRUE(has_zip_end_record(archive));  // each passes the format's own test
        if (!c.refused_here()) {
            EXPECT_TRUE(check_zip_members(archive));
            continue;
        }
        try {
            check_zip_members(archive);
            ADD_FAILURE() << "accepted";
        } catch (const pagewell::service::IncompleteDownloadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

TEST(ArchiveCheckTest, AnInstallableArchivePasses) {
    pw_test::TempDir dir{"pwcheck"};
    const fs::path archive = dir / "update";
    pw_test::write_file(archive, pw_update_test::installable_archive());
    EXPECT_TRUE(check_zip_members(archive));
    // Folders without a file name of their own, and names the installer only cleans up.
    pw_test::write_file(archive, pw_test::make_zip({{"../", ""},
                                                    {"Pagewell", "new program"},
                                                    {"sounds/con.wav", "renamed"},
                                                    {"notes?.txt.", "renamed"},
                                                    {"sounds/", ""},
                                                    {"SOUNDS/more.wav", "one folder on Windows"},
                                                    {"empty", ""},
                                                    {"also empty", ""}}));
    EXPECT_TRUE(check_zip_members(archive));
}

// The stop is asked between members and at least once for every 64 KiB unpacked: a member that
// unpacks to 64 MiB asks it over a thousand times, and a stop ends the check within the next piece.
TEST(ArchiveCheckTest, AStopIsAskedWithinAMemberAndEndsTheCheck) {
    pw_test::TempDir dir{"pwcheck"};
    const fs::path archive = dir / "update";
    pw_test::write_file(archive, pw_update_test::zip_of_zeros(64));
    std::size_t asked = 0;
    EXPECT_TRUE(check_zip_members(archive, [&] {
        ++asked;
        return false;
    }));
    EXPECT_GE(asked, 64u * 1024 / 64);

    for (const std::size_t stop_at : {std::size_t{1}, std::size_t{5}, asked / 2, asked}) {
        SCOPED_TRACE(stop_at);
        std::size_t calls = 0;
        EXPECT_FALSE(check_zip_members(archive, [&] { return ++calls >= stop_at; }));
        // Asked at most once more, by the piece in hand, before the check ends.
        EXPECT_LE(calls - stop_at, 1u);
    }
}
