/*
 * Checks how a build and the PAGEWELL_ENV variable become the program's settings. choose_app_env()
 * first picks an environment or gives an error message; make_settings() then turns the build and
 * that environment into a Settings value. fix_settings() puts this value in place for the whole
 * process, where settings(), get_app_dir() and get_db_filename() without an argument read it, so a
 * test has to fix its own settings before it calls them.
 */
#include "app/settings.h"

#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pagewell::app {
namespace {

namespace fs = std::filesystem;

// The three keys differ, so a mix-up between them cannot pass unseen. `compiled` and `version`
// keep their defaults, which the cases below expect to come out as false and "0.0.0".
BuildSettings development_build(const std::string& source_dir = ".") {
    BuildSettings build;
    build.api_key_production = "production-key-production-key-production-ke";
    build.api_key_testing = "testing-key-testing-key-testing-key-testing";
    build.product_key = "product-key-product-key-product-key-product";
    build.source_dir = source_dir;
    return build;
}

// Keeps the development build's keys and source folder; the last test relies on the folder being
// set and yet ignored.
BuildSettings release_build(const std::string& env, const std::string& version) {
    BuildSettings build = development_build();
    build.compiled = true;
    build.env = env;
    build.version = version;
    return build;
}

// An unset variable (nullopt) and one set to nothing ("") are different cases: the first gives
// "dev", the second an error. One of `env` and `error` is empty in each case.
struct EnvCase {
    std::optional<std::string> pagewell_env;
    std::string env;    // the chosen environment, when there is no error
    std::string error;  // the message that ends start-up
};

// The value is neither trimmed nor folded to lower case, so " main" and "Main" are refused. The
// message quotes it so that it can be read: in single quotes, in double quotes when it holds an
// apostrophe, and with a tab written as a backslash and a "t".
TEST(ChooseAppEnv, DevelopmentBuildTakesPagewellEnvExactly) {
    const EnvCase cases[] = {
        {std::nullopt, "dev", ""},
        {"dev", "dev", ""},
        {"test", "test", ""},
        {"main", "main", ""},
        {"Main", "", "PAGEWELL_ENV must be one of dev, test, main, got 'Main'."},
        {" main", "", "PAGEWELL_ENV must be one of dev, test, main, got ' main'."},
        {"production", "", "PAGEWELL_ENV must be one of dev, test, main, got 'production'."},
        {"", "", "PAGEWELL_ENV must be one of dev, test, main, got ''."},
        {"it's", "", "PAGEWELL_ENV must be one of dev, test, main, got \"it's\"."},
        {"a\tb", "", "PAGEWELL_ENV must be one of dev, test, main, got 'a\\tb'."},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.pagewell_env.value_or("<unset>"));
        EnvChoice choice = choose_app_env(development_build(), c.pagewell_env);
        if (c.error.empty()) {
            EXPECT_FALSE(choice.error);
            EXPECT_EQ(choice.env, c.env);
        } else {
            ASSERT_TRUE(choice.error);
            EXPECT_EQ(*choice.error, c.error);
        }
    }
}

// "" and "Main" would end the start-up of a development build but have no effect here. The build's
// own environment is not checked against the list either: "beta" is not one of dev, test and main
// and is still accepted.
TEST(ChooseAppEnv, ReleaseBuildIgnoresPagewellEnvAndUsesItsOwnUnchecked) {
    for (const char* value : {"", "dev", "Main", "main"}) {
        EnvChoice choice = choose_app_env(release_build("main", "1.0.1"), std::string(value));
        EXPECT_FALSE(choice.error) << value;
        EXPECT_EQ(choice.env, "main");
    }
    EnvChoice beta = choose_app_env(release_build("beta", "1.0.1"), std::nullopt);
    EXPECT_FALSE(beta.error);
    EXPECT_EQ(beta.env, "beta");
}

// `release` and `env` are the input, the rest is what must come out.
struct RunCase {
    bool release;
    std::string env;
    std::string version, api_env, title, db, log;
};

// Only "main" gets the production service and names without a suffix, in either kind of build. Any
// other environment here, such as "beta", uses the testing service and carries its name in the
// title and both file names.
TEST(MakeSettings, EnvironmentDecidesNamesTitleAndServiceEnvironment) {
    const RunCase cases[] = {
        {false, "dev", "0.0.0", "testing", "Pagewell [dev]", "db-dev.dat", "pagewell-dev.log"},
        {false, "test", "0.0.0", "testing", "Pagewell [test]", "db-test.dat", "pagewell-test.log"},
        {false, "main", "0.0.0", "production", "Pagewell", "db.dat", "pagewell.log"},
        {true, "main", "1.0.1", "production", "Pagewell", "db.dat", "pagewell.log"},
        {true, "beta", "1.0.1", "testing", "Pagewell [beta]", "db-beta.dat", "pagewell-beta.log"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.env);
        BuildSettings build = c.release ? release_build(c.env, "1.0.1") : development_build();
        // Replaces the settings of the round before; get_db_filename() without an argument below
        // depends on it.
        fix_settings(make_settings(build, c.env));
        const Settings& s = settings();
        EXPECT_EQ(s.COMPILED, c.release);
        EXPECT_EQ(s.APP_ENV, c.env);
        EXPECT_EQ(s.APP_VERSION, c.version);
        EXPECT_EQ(s.API_ENV, c.api_env);
        EXPECT_EQ(s.API_KEYS.size(), 2u);
        EXPECT_EQ(s.API_KEYS.at(s.API_ENV),
                  c.api_env == "production" ? build.api_key_production : build.api_key_testing);
        EXPECT_EQ(s.PRODUCT_KEY, build.product_key);
        EXPECT_EQ(app_title(s.APP_ENV), c.title);
        EXPECT_EQ(get_db_filename(), c.db);
        EXPECT_EQ(get_log_filename(s.APP_ENV), c.log);
    }
    // A given environment wins over the fixed settings, which are still those of the last case,
    // "beta".
    EXPECT_EQ(get_db_filename("main"), "db.dat");
    EXPECT_EQ(get_db_filename("test"), "db-test.dat");
}

TEST(MakeSettings, ProgramFolderIsTheSourceFolderInDevelopmentAndTheExecutablesInRelease) {
    pw_test::TempDir dir;
    fs::create_directory(dir / "real");
    // The temporary folder may itself lie behind a link, so the expected path is resolved before
    // it is compared.
    const fs::path real = fs::canonical(dir / "real");

    fix_settings(make_settings(development_build(platform::path_to_utf8(dir / "real")), "dev"));
    EXPECT_EQ(get_app_dir(), real);

    // Some systems do not let an ordinary user create links. The error code keeps that from
    // throwing, and the check on links is then left out.
    std::error_code link_error;
    fs::create_directory_symlink(dir / "real", dir / "link", link_error);
    if (!link_error) {
        // Absolute, with links resolved.
        EXPECT_EQ(make_settings(development_build(platform::path_to_utf8(dir / "link" / ".")), "dev").app_dir, real);
    }

    // The source folder is "." here as well, but a compiled build takes the executable's folder
    // instead.
    Settings release = make_settings(release_build("main", "1.0.1"), "main");
    EXPECT_EQ(release.app_dir, fs::canonical(platform::executable_dir()));
}

}  // namespace
}  // namespace pagewell::app
