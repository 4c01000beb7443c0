// An update archive that the installer would not install (nothing it would count as installed,
// a file and a folder of one name, a member it cannot extract, a directory read two ways), served
// through the real download: the main window shows the failure and the program keeps running,
// instead of closing itself for an install that cannot happen.

#include "update_window_fixture.h"

#include "uninstallable_archives.h"

using namespace pw_update_test;
namespace updates = pagewell::updates;

TEST_F(UpdateWindowTest, AnArchiveTheInstallerCouldNotInstallEndsAsAFailedDownload) {
    open_window();
    as_release_build();
    for (const UninstallableArchive& c : uninstallable_archives()) {
        SCOPED_TRACE(c.what);
        if (!c.refused_here())
            continue;
        service.on("/files/update.zip", pw_test::Reply::text(200, c.bytes, "application/zip"));
        accept_update();
        ASSERT_NE(window->update_progress, nullptr);
        wxTEST_DIALOG(finish_download(), ExpectErrorBox("Downloading the update failed. Please try again later."));

        EXPECT_EQ(window->updater->update_status(), updates::UpdateFlags::INCOMPLETE_DOWNLOAD);
        EXPECT_EQ(window->update_progress, nullptr);
        EXPECT_FALSE(fs::exists(window->updater->dest_path()));
        // Nothing was handed over: the window and its database are still there, and the next
        // case starts another download from it.
        EXPECT_NE(wxTopLevelWindows.Find(window), nullptr);
        EXPECT_FALSE(window->IsBeingDeleted());
        EXPECT_TRUE(database_open());
    }
}
