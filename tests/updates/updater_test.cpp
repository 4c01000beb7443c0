#include "platform/platform.h"
#include "updates/updater.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pagewell;

TEST(UpdaterTest, NewUpdaterKeepsItsPartsAndNamesItsDownload) {
    auto client = std::make_shared<service::OrrinvaleApiClient>("key", "product", "pagewell", "testing");
    updates::Updater updater("1.0.1", client);

    EXPECT_EQ(updater.version(), "1.0.1");
    EXPECT_EQ(updater.apiClient(), client);
    EXPECT_EQ(updater.update_status(), 0);
    EXPECT_EQ(updater.update_status(), updates::UpdateFlags::PREINIT);
    EXPECT_EQ(updater.event_count(), 0u);
    EXPECT_EQ(updater.failureMessage(), "");
    EXPECT_FALSE(updater.finished());
    EXPECT_EQ(updater.download_percentage(), 0.0);
    EXPECT_EQ(updater.downloaded_size(), 0);
    EXPECT_FALSE(updater.total_download_size());
    EXPECT_EQ(updater.transfer_speed(), 0.0);
    EXPECT_FALSE(updater.download_time());
    EXPECT_EQ(updater.connectTimeout, 10);
    EXPECT_EQ(updater.readTimeout, 30);
    EXPECT_EQ(updater.chunkSize, 65536);
    EXPECT_EQ(updater.max_workers, 4);
    EXPECT_EQ(updater.maxDownloadAttempts, 3);
    EXPECT_EQ(updater.retryDelay, 1.0);

    // The temporary folder, "temp-PW", the product name and the archive's UUID, in this order.
    std::filesystem::path expected_dir = platform::user_temp_dir() / "temp-PW" / "pagewell";
    EXPECT_EQ(updater.temp_dir(), expected_dir);
    std::string name = updater.temp_name();
    EXPECT_EQ(name.size(), 36u);
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << name;
    EXPECT_EQ(updater.dest_path(), expected_dir / name);
    EXPECT_FALSE(std::filesystem::exists(expected_dir / name));

    updates::Updater other("1.0.1", client);
    EXPECT_NE(other.temp_name(), name);
}
