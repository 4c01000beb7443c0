/*
 * Exercises extractArchives and cleanExtractDirectory on real folders, with zip files that the
 * tests build themselves. A test makes an InstallFolders, puts archives into its download folder,
 * extracts them into its staging folder and compares the returned errors, the files on disk and
 * the log entries. Errors belong either to one member, which is retried and then given up, or to a
 * whole archive, or to the disk, and the tests tell these apart by the entries, by the time taken
 * and by whether the archive is still there afterwards.
 */
#include "installer/staging.h"
#include "full_disk.h"
#include "log_entries.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using pagewell::installer::cleanExtractDirectory;
using pagewell::installer::extractArchives;
using pagewell::installer::InstallLog;

namespace {

// A program folder "install" with its staging folder, a download folder and the log, all inside
// one outer folder that must hold nothing else afterwards.
struct InstallFolders {
    // The paths below are built from outer, so it has to stay the first member: members are
    // initialised in the order of their declaration.
    pw_test::TempDir outer{"pwinstall"};
    fs::path install = outer / "install";
    fs::path download = outer / "download";
    fs::path staging = install / "tmp";
    fs::path log_path = outer / "Tidemover.log";

    // The staging folder is left out on purpose of these two calls: it is a path at first, and the
    // code under test has to create the folder.
    InstallFolders() {
        fs::create_directories(install);
        fs::create_directories(download);
    }

    // The name is used as it stands. The tests call their archives "update" and the like, so an
    // archive is recognised without a .zip ending.
    void add_archive(const std::string& name, const std::vector<pw_test::ZipMember>& members) const {
        pw_test::write_file(download / name, pw_test::make_zip(members));
    }

    // The log lives as long as this call, so it is closed again before a test reads the file
    // through entries().
    pagewell::installer::ExtractionResult extract_counting() const {
        InstallLog log(log_path);
        return extractArchives(log, download, staging);
    }
    std::vector<std::string> extract() const { return extract_counting().errors; }

    std::vector<std::string> entries() const { return pw_test::install_log_entries(log_path); }

    // Every file below the folder, as UTF-8 paths relative to it with "/" between parts.
    static std::vector<std::string> files_below(const fs::path& folder) {
        // A directory iterator gives its entries in no set order, so the list is sorted before it
        // is compared with a fixed one. The order is by byte: "_con.txt" comes before "a/up.txt",
        // and that before "abs.txt".
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_directory())
                files.push_back(platform::path_to_utf8(entry.path().lexically_relative(folder).generic_u8string()));
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Compares whole entries, which come without their time, so a hit means that the full message
// agrees and not just its beginning.
std::size_t count(const std::vector<std::string>& entries, const std::string& entry) {
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
}

}  // namespace

TEST(ExtractArchivesTest, HostileMemberNamesLandInsideTheStagingFolder) {
    InstallFolders f;
    // Eleven members give ten files, since "sub/" is a folder. Parts that are ".." are dropped,
    // not resolved: "a/../../up.txt" becomes "a/up.txt", where resolving it would lead out of the
    // folder. A backslash parts names like a slash, what stands before a colon goes ("x:y" gives
    // "y"), a device name gets an underscore in front, and full stops and spaces at the end are
    // cut off.
    f.add_archive("update", {{"../parent.txt", "1"},
                             {"C:\\drive.txt", "2"},
                             {"\\\\server\\share\\share.txt", "3"},
                             {"a/../../up.txt", "4"},
                             {"/abs.txt", "5"},
                             {"con.txt", "6"},
                             {"x:y", "7"},
                             {"q?.txt", "8"},
                             {"trailing. . ", "9"},
                             {"sub/", ""},
                             {"sub\\inner.txt", "10"}});
    EXPECT_EQ(f.extract(), std::vector<std::string>{});

    const std::vector<std::string> expected{"_con.txt", "a/up.txt", "abs.txt",  "drive.txt", "parent.txt", "q_.txt",
                                            "share.txt", "sub/inner.txt", "trailing", "y"};
    // The list is compared as a whole, so a member written under a second name inside the staging
    // folder would be noticed as well.
    EXPECT_EQ(InstallFolders::files_below(f.staging), expected);
    EXPECT_EQ(pw_test::read_file(f.staging / "parent.txt"), "1");
    EXPECT_EQ(pw_test::read_file(f.staging / "a" / "up.txt"), "4");
    // Outside the staging folder only what the test itself made.
    EXPECT_EQ(InstallFolders::files_below(f.outer.path()).size(), expected.size() + 1);  // + the log
    EXPECT_FALSE(fs::exists(f.download / "update"));
}

TEST(ExtractArchivesTest, AMemberWithoutAFileNameFailsAndTheOthersAreExtracted) {
    InstallFolders f;
    f.add_archive("update", {{"", "nameless"}, {"../..", "dots only"}, {"kept.txt", "kept"}});
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> errors = f.extract();
    // A member that fails holds the run for about 1.5 s, so the nameless one and the one made of
    // dots take about 3 s together. The bound sits slightly below that.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds{2900});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Cannot extract '': its name holds no file name");
    EXPECT_EQ(InstallFolders::files_below(f.staging), std::vector<std::string>{"kept.txt"});
}

TEST(ExtractArchivesTest, AMemberThatKeepsFailingIsTriedThreeTimesThenGivenUp) {
    InstallFolders f;
    // The damaged member stands between two good ones, which shows both that earlier files are
    // kept and that the run goes on after giving up.
    f.add_archive("update", {{"first.txt", "first"},
                             pw_test::damaged_member("damaged.txt", "damaged data"),
                             {"last.txt", "last"}});
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> errors = f.extract();
    const auto waited = std::chrono::steady_clock::now() - started;

    // The lower bound shows that there are pauses between the attempts; the upper one catches a
    // run that would go on trying.
    EXPECT_GE(waited, std::chrono::milliseconds{1450});
    EXPECT_LT(waited, std::chrono::seconds{10});
    // Three failed attempts still make one returned error: the list has one text per member given
    // up, while the log has one entry per attempt.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("damaged.txt"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("CRC"), std::string::npos) << errors[0];
    const std::vector<std::string> entries = f.entries();
    EXPECT_EQ(count(entries, "ERROR: Error extracting damaged.txt"), 3u);
    EXPECT_EQ(count(entries, "ERROR: Giving up on damaged.txt"), 1u);
    EXPECT_EQ(count(entries, "INFO: Processing " + platform::path_to_utf8(f.download / "update")), 1u);
    EXPECT_EQ(pw_test::read_file(f.staging / "first.txt"), "first");
    EXPECT_EQ(pw_test::read_file(f.staging / "last.txt"), "last");
    // Giving up on a member does not keep the archive: it is removed once all its members have
    // been dealt with.
    EXPECT_FALSE(fs::exists(f.download / "update"));

    // Each failed attempt is followed by the error's description.
    const std::vector<std::string> lines = pw_test::install_log_lines(f.log_path);
    // The search goes through the raw lines because install_log_entries leaves out the description
    // lines that are checked below. It compares the beginning of each line, as the time follows
    // the message.
    const auto first_error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("ERROR: Error extracting damaged.txt", 0) == 0;
    });
    ASSERT_NE(first_error, lines.end());
    // Guards the two reads below: first_error[1] is the line that names the place in the code,
    // first_error[2] the one with the kind of error and its text.
    ASSERT_LT(first_error + 2, lines.end());
    EXPECT_EQ(first_error[1].rfind("  in ", 0), 0u) << first_error[1];
    EXPECT_EQ(first_error[2], "std::runtime_error: " + errors[0]);
}

// The folder lists the archives in no set order; whichever comes first meets the full disk.
TEST(ExtractArchivesTest, AFullDiskStopsTheExtractionAtOnceAndKeepsTheArchives) {
    InstallFolders f;
    f.add_archive("a-update", {{"first.txt", "1234"}, {"second.txt", "5678"}, {"third.txt", "9"}});
    f.add_archive("b-update", {{"big.txt", std::string(100, 'b')}});
    // Both orders run into the limit of 6. If a-update comes first, first.txt takes 4 bytes and
    // second.txt would bring the sum to 8; if b-update comes first, the 100 bytes of big.txt are
    // too many at once.
    pw_installer_test::FullDisk disk(6);
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> errors = f.extract();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds{450}) << "no retry, no pause";

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("There is not enough space on the disk to extract the update (", 0), 0u) << errors[0];
    // The system's own wording differs between platforms, so it is taken from the error code
    // instead of being written out here.
    EXPECT_NE(errors[0].find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos);
    const std::vector<std::string> entries = f.entries();
    // Which member fails depends on the archive that came first, so entries are counted by their
    // beginning and not by their full text.
    const auto starting = [&](const std::string& start) {
        return std::count_if(entries.begin(), entries.end(),
                             [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(starting("ERROR: Error extracting "), 1);
    EXPECT_EQ(starting("ERROR: Giving up on "), 0);
    EXPECT_EQ(starting("INFO: Processing "), 1) << "the other archive is not opened";
    // Holds for either order: the run stops at second.txt, the member before this one, or it never
    // opens a-update.
    EXPECT_FALSE(fs::exists(f.staging / "third.txt"));
    // The opened archive stays too, unlike one with a damaged member, which is removed after the
    // run.
    EXPECT_TRUE(fs::exists(f.download / "a-update"));
    EXPECT_TRUE(fs::exists(f.download / "b-update"));
}

// Three attempts for each, both given up: libzip alone would unpack the same bytes twice.
TEST(ExtractArchivesTest, MembersWhoseDataOverlapFailAndTheOthersAreExtracted) {
    InstallFolders f;
    // The 0 is the place of the member whose data "copy" shares, which is payload. Neither of the
    // two is preferred: payload is refused as well, although it comes first and its own data are
    // in order.
    f.add_archive("update", {{"payload", std::string(100, 'p')}, {"kept.txt", "kept"},
                             pw_test::member_sharing_data("copy", 0)});
    const std::vector<std::string> errors = f.extract();
    EXPECT_EQ(errors, (std::vector<std::string>{"Cannot extract 'payload': its data overlaps another member's",
                                                "Cannot extract 'copy': its data overlaps another member's"}));
    EXPECT_EQ(count(f.entries(), "ERROR: Error extracting payload"), 3u);
    EXPECT_EQ(count(f.entries(), "ERROR: Giving up on copy"), 1u);
    EXPECT_EQ(InstallFolders::files_below(f.staging), std::vector<std::string>{"kept.txt"});
    EXPECT_FALSE(fs::exists(f.download / "update"));
}

TEST(ExtractArchivesTest, AnEncryptedMemberFailsLikeADamagedOne) {
    InstallFolders f;
    // Encryption counts against the one member, not against the archive: secret.txt gets its three
    // attempts, open.txt is still extracted and the archive is removed afterwards.
    f.add_archive("update", {pw_test::encrypted_member("secret.txt", "0123456789abcdef"), {"open.txt", "open"}});
    const std::vector<std::string> errors = f.extract();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("secret.txt"), std::string::npos) << errors[0];
    EXPECT_EQ(count(f.entries(), "ERROR: Error extracting secret.txt"), 3u);
    EXPECT_EQ(count(f.entries(), "ERROR: Giving up on secret.txt"), 1u);
    EXPECT_EQ(InstallFolders::files_below(f.staging), std::vector<std::string>{"open.txt"});
    EXPECT_FALSE(fs::exists(f.download / "update"));
}

TEST(ExtractArchivesTest, NamesAreCodePage437UnlessFlaggedUtf8) {
    InstallFolders f;
    // The literal is split after \x81 because a hex escape takes in all hex digits that follow it:
    // in "\x81ber" the b and the e would become part of the number. "\x94l" needs no split, since
    // l is no hex digit.
    f.add_archive("update", {{"\x81" "ber \x94l.txt", "cp437"},  // "über öl" in code page 437
                             pw_test::utf8_member("Über ノート.txt", "utf8")});
    EXPECT_EQ(f.extract(), std::vector<std::string>{});
    // The files are opened by their decoded names, so a name read in the wrong code page shows up
    // as a file that is not there.
    EXPECT_EQ(pw_test::read_file(f.staging / platform::path_from_utf8("über öl.txt")), "cp437");
    EXPECT_EQ(pw_test::read_file(f.staging / platform::path_from_utf8("Über ノート.txt")), "utf8");
}

TEST(ExtractArchivesTest, WhatIsNoZipStaysAndIsReportedWhileArchivesBesideItAreUnpacked) {
    InstallFolders f;
    pw_test::write_file(f.download / "notes.txt", "not a zip");
    fs::create_directory(f.download / "folder");
    // A name that begins with a full stop is passed over: it adds no error to the list and gets no
    // "Processing" entry, whereas the text file and the folder are reported.
    pw_test::write_file(f.download / ".hidden", "left alone");
    f.add_archive("update", {{"good.txt", "good"}});

    const std::vector<std::string> errors = f.extract();
    ASSERT_EQ(errors.size(), 2u);
    for (const char* name : {"notes.txt", "folder"}) {
        const std::string path = platform::path_to_utf8(f.download / name);
        // One entry each: what cannot be read as an archive is not tried again, unlike a member
        // that fails. It also stays where it is.
        EXPECT_EQ(count(f.entries(), "ERROR: Error processing archive " + path), 1u) << name;
        EXPECT_TRUE(fs::exists(f.download / name)) << name;
    }
    EXPECT_EQ(count(f.entries(), "INFO: Processing " + platform::path_to_utf8(f.download / ".hidden")), 0u);
    EXPECT_EQ(pw_test::read_file(f.download / ".hidden"), "left alone");
    EXPECT_EQ(pw_test::read_file(f.staging / "good.txt"), "good");
    EXPECT_FALSE(fs::exists(f.download / "update"));
}

TEST(ExtractArchivesTest, AMissingDownloadFolderGivesNoErrorsAndAnEmptyStagingFolder) {
    InstallFolders f;
    // fs::remove takes a folder away only if it is empty, which it still is here.
    fs::remove(f.download);
    const pagewell::installer::ExtractionResult result = f.extract_counting();
    EXPECT_EQ(result.errors, std::vector<std::string>{});
    EXPECT_EQ(result.files, 0u);
    // The staging folder did not exist before the call, so the extraction makes it even when there
    // is nothing to put into it.
    EXPECT_TRUE(fs::is_directory(f.staging));
    EXPECT_TRUE(fs::is_empty(f.staging));
}

// What the staging folder would show of each archive: its files, not its folders, and none below a
// name that begins with a full stop.
TEST(ExtractArchivesTest, OnlyFilesOnAVisiblePathCountAsInstalled) {
    InstallFolders f;
    // The first part of the path decides. ".settings" and ".git/config" begin with a full stop
    // there and do not count, while "sub/.keep" does, as its full stop comes in the second part.
    // "./" and "sub/" are folders. With notes.txt that makes 2, although four files are written.
    f.add_archive("a-update", {{".settings", "hidden"}, {"./", ""}, {"sub/", ""}, {".git/config", "hidden"}});
    f.add_archive("b-update", {{"sub/.keep", "counted"}, {"notes.txt", "counted"}});
    const pagewell::installer::ExtractionResult result = f.extract_counting();
    EXPECT_EQ(result.errors, std::vector<std::string>{});
    EXPECT_EQ(result.files, 2u);
    EXPECT_EQ(InstallFolders::files_below(f.staging),
              (std::vector<std::string>{".git/config", ".settings", "notes.txt", "sub/.keep"}));
}

// Windows could not hold both, so nothing of the archive is written and it stays for later.
TEST(ExtractArchivesTest, AFileAndAFolderOfOneNameFailTheArchiveBeforeAnythingIsWritten) {
    InstallFolders f;
    // "x" would have to be a file and a folder at once. The clash is found before the first write,
    // so even first.txt, which has no part in it, does not appear.
    f.add_archive("update", {{"first.txt", "first"}, {"x", "file"}, {"x/y", "in the folder"}});
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> errors = f.extract();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds{450}) << "no retry, no pause";
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot extract 'x/y': its folder 'x' is the file 'x' of the same archive"});
    const std::string path = platform::path_to_utf8(f.download / "update");
    // The archive as a whole is at fault, so there is a single "Error processing archive" entry
    // and no attempts at single members.
    EXPECT_EQ(count(f.entries(), "ERROR: Error processing archive " + path), 1u);
    EXPECT_TRUE(fs::is_empty(f.staging));
    EXPECT_TRUE(fs::exists(f.download / "update"));
}

#ifndef _WIN32
// Only whether a file can be run is taken from the archive; Windows applies no attributes.
TEST(ExtractArchivesTest, RunnableMembersGetMode0755AndOthers0644) {
    InstallFolders f;
    // With a mask of 077, files made in the usual way would end up with 0700 or 0600 at most. The
    // expected 0755 and 0644 therefore come out only if the mode is set on the file itself. The
    // mask belongs to the whole process, so the old one is put back after the extraction.
    const ::mode_t old_mask = ::umask(077);
    // One execute bit is enough, whoever it is for: 0100610 has it for the group alone and still
    // becomes 0755. The other bits of the stored mode are not carried over, so 0100600 becomes
    // 0644. from-windows.txt is given no mode here.
    f.add_archive("update", {pw_test::unix_member("Pagewell", "program", 0100755),
                             pw_test::unix_member("group-runnable", "x", 0100610),
                             pw_test::unix_member("setuid", "x", 0104700),
                             pw_test::unix_member("readme.txt", "text", 0100600),
                             {"from-windows.txt", "text"}});
    EXPECT_EQ(f.extract(), std::vector<std::string>{});
    ::umask(old_mask);
    // permissions() also reports the setuid bit (04000), so comparing with 0755 shows that this
    // bit of the "setuid" member was dropped.
    const auto mode = [&](const char* name) {
        return static_cast<unsigned>(fs::status(f.staging / name).permissions());
    };
    EXPECT_EQ(mode("Pagewell"), 0755u);
    EXPECT_EQ(mode("group-runnable"), 0755u);
    EXPECT_EQ(mode("setuid"), 0755u);
    EXPECT_EQ(mode("readme.txt"), 0644u);
    EXPECT_EQ(mode("from-windows.txt"), 0644u);
}
#endif

TEST(CleanExtractDirectoryTest, AStaleStagingFolderIsRemovedAndLogged) {
    InstallFolders f;
    // A folder inside a folder with a file in it: the stale folder has to be removed with all that
    // it holds, which a plain fs::remove would refuse.
    fs::create_directories(f.staging / "old" / "deeper");
    pw_test::write_file(f.staging / "old" / "deeper" / "file.txt", "stale");
    {
        InstallLog log(f.log_path);
        EXPECT_TRUE(cleanExtractDirectory(log, f.staging));
    }
    EXPECT_TRUE(fs::is_directory(f.staging));
    EXPECT_TRUE(fs::is_empty(f.staging));
    EXPECT_EQ(f.entries(), std::vector<std::string>{"INFO: Removed stale extract directory: " +
                                                    platform::path_to_utf8(f.staging)});

    // Second half: with no stale folder in the way the call makes a new one and logs nothing, so
    // the log keeps the one entry from before.
    fs::remove(f.staging);
    {
        InstallLog log(f.log_path);
        EXPECT_TRUE(cleanExtractDirectory(log, f.staging));
    }
    EXPECT_TRUE(fs::is_directory(f.staging));
    EXPECT_EQ(f.entries().size(), 1u);
}

TEST(CleanExtractDirectoryTest, APlainFileNamedTmpMakesThePreparationFail) {
    InstallFolders f;
    // A stale folder of this name would be removed, but a file is not: the call returns false,
    // logs the error and leaves the file's contents alone.
    pw_test::write_file(f.staging, "a file, not a folder");
    {
        InstallLog log(f.log_path);
        EXPECT_FALSE(cleanExtractDirectory(log, f.staging));
    }
    EXPECT_EQ(f.entries(),
              std::vector<std::string>{"ERROR: Could not prepare extract directory: " + platform::path_to_utf8(f.staging)});
    EXPECT_EQ(pw_test::read_file(f.staging), "a file, not a folder");
    // extractArchives cannot create the folder either: that error reaches its caller.
    InstallLog log(f.log_path);
    EXPECT_THROW((void)extractArchives(log, f.download, f.staging), fs::filesystem_error);
}
