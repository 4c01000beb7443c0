// This test target carries the build definitions of the release-settings variant.

#include "app/build_info.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pagewell::app {
namespace {

bool has_key_form(const std::string& key) {
    return key.size() == 43 && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                     "0123456789-_") == std::string::npos;
}

TEST(BuildInfo, ReleaseSettingsVariantCarriesItsEnvironmentVersionAndKeys) {
    BuildSettings build = this_build();
    EXPECT_TRUE(build.compiled);
    EXPECT_EQ(build.env, "test");
    EXPECT_FALSE(build.version.empty());
    EXPECT_TRUE(has_key_form(build.api_key_production));
    EXPECT_TRUE(has_key_form(build.api_key_testing));
    EXPECT_TRUE(has_key_form(build.product_key));
    // A development build's program folder: the main program's source folder, beside the sounds.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(build.source_dir) / "main.cpp"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(build.source_dir) / "sounds" / "savenote.wav"));
}

}  // namespace
}  // namespace pagewell::app
