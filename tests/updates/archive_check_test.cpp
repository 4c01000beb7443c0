// The check of a downloaded update archive before the program hands it to the installer.

#include "updates/archive_check.h"

#include "service/download_errors.h"
#include "support/temp_dir.h"
#include "uninstallable_archives.h"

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
