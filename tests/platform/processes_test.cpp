/*
 * Starts real child processes that run a probe program, and checks how they are started, found,
 * timed, waited for and killed. The children report through files: a test waits for a record or a
 * list of ids and compares what the child saw with what was asked for. Ids of started children go
 * to a ProcessesEndedAtExit object, declared after the temporary folder and therefore destroyed
 * before it. The quoting of Windows command lines and the message box handler are checked without
 * a child.
 */
#include "platform/platform.h"
#include "support/child_processes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
namespace platform = pagewell::platform;
using platform::ProcessId;

namespace {

using pw_test::read_record;
using pw_test::ProbeRecord;

// The order is fixed by what the probe reads: command, record file, stay flag, handle to try, then
// free arguments. The stay flag is set where a test needs the child still running after its record
// is written, and "-" is passed where there is no handle to try.
std::vector<std::string> record_args(const fs::path& file, bool stay, const std::string& handle,
                                     const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"record", platform::path_to_utf8(file), stay ? "1" : "0", handle};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The descendants that run the probe: Windows also lists the console host of each console program.
std::vector<ProcessId> probe_descendants(ProcessId pid) {
    std::vector<ProcessId> probes;
    for (const ProcessId found : platform::process_descendants(pid)) {
        // A process can end between the listing and the question about its executable. Such a
        // process is left out instead of failing the test.
        try {
            if (platform::same_file(platform::process_executable(found), pw_test::probe_program()))
                probes.push_back(found);
        } catch (const platform::NoSuchProcess&) {
        }
    }
    // The order of the listing is not part of what is tested, so callers sort their expected ids
    // as well.
    std::sort(probes.begin(), probes.end());
    return probes;
}

// Takes a callable so that the call runs inside EXPECT_THROW. The trace text tells which call
// failed, as they all share the one check here.
template <class Call>
void expect_no_such_process(Call call, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_THROW(call(), platform::NoSuchProcess);
}

}  // namespace

TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsItAndEscapesBackslashesBeforeQuotes) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"plain"}, "plain"},
        {{""}, R"("")"},
        {{"two words"}, R"("two words")"},
        {{"tab\there"}, "\"tab\there\""},
        {{"say \"hi\""}, R"("say \"hi\"")"},
        {{R"(a"b)"}, R"("a\"b")"},
        {{R"(C:\dir\file)"}, R"(C:\dir\file)"},
        {{R"(back\"slash)"}, R"("back\\\"slash")"},
        {{R"(two\\"slashes)"}, R"("two\\\\\"slashes")"},
        {{R"(C:\Program Files\)"}, R"("C:\Program Files\\")"},
        {{R"(C:\trailing\)"}, R"(C:\trailing\)"},
        {{R"(C:\Program Files\Pagewell\Tidemover.exe)", "1234", "", "y"},
         R"("C:\Program Files\Pagewell\Tidemover.exe" 1234 "" y)"},
    };
    for (const Case& c : cases) {
        // Names the failing row by the line it should give.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(platform::windows_command_line(c.args), c.line);
    }
    EXPECT_EQ(platform::executable_file_name("Tidemover"), platform::is_windows ? "Tidemover.exe" : "Tidemover");
}

// On Windows the child reads its arguments back from the joined command line.
TEST(ProcessStartTest, ArgumentsReachARealChildUnchanged) {
    pw_test::TempDir dir;
    pw_test::ProcessesEndedAtExit started;
    // The last two would change if a command shell took part in the start: it could expand the
    // variable, or split the text at & and |.
    const std::vector<std::string> args{"plain", "", "two words", "tab\there",    R"(say "hi")",
                                        R"(back\"slash)", R"(two\\"slashes)", R"(C:\Program Files\)",
                                        R"(C:\trailing\)", "Über ノート", "%PATH%", "a&b|c"};
    const fs::path file = dir / "record";
    started.add(platform::start_hidden(pw_test::probe_program(), record_args(file, false, "-", args), dir.path()));
    // read_record waits for the child's report, so no separate wait is needed before comparing.
    EXPECT_EQ(read_record(file).args, args);
}

TEST(ProcessStartTest, DetachedChildHasOnlyTheStandardHandlesAndAppendsToTheLog) {
    pw_test::TempDir dir;
    pw_test::ProcessesEndedAtExit started;
    // The space and the non-ASCII letter test the working folder's path as well as the start
    // itself.
    const fs::path folder = dir / platform::path_from_utf8("work folder Ü");
    fs::create_directory(folder);
    const fs::path log = dir / "launch.log";
    // Text already in the log shows whether the child's output is appended or overwrites it.
    pw_test::write_file(log, "before\n");

    // A handle the parent lets children inherit, which the child must still not get.
#ifdef _WIN32
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE stray = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(stray, nullptr);
    const std::string stray_text = std::to_string(reinterpret_cast<std::uintptr_t>(stray));
#else
    // Opened without O_CLOEXEC, so the descriptor would survive an exec unless the start closes
    // it.
    const int stray = ::open("/dev/null", O_RDONLY);
    // A number below 3 would be one of the standard descriptors, which the child does have, and
    // the check for an unusable handle would mean nothing.
    ASSERT_GE(stray, 3);
    const std::string stray_text = std::to_string(stray);
#endif
    const fs::path file = dir / "record";
    // The stray handle has to be open in the parent during this call and is closed only after the
    // record has been read. Otherwise the child would find it unusable for the wrong reason.
    started.add(platform::start_detached(pw_test::probe_program(), record_args(file, false, stray_text), folder, log));
    const ProbeRecord record = read_record(file);
#ifdef _WIN32
    ::CloseHandle(stray);
    EXPECT_EQ(record.lines.at("std 0"), "char");
    EXPECT_EQ(record.lines.at("std 1"), "disk");
    EXPECT_EQ(record.lines.at("std 2"), "disk");
#else
    ::close(stray);
    // The full list also catches descriptors other than the stray one, for example one left over
    // from opening the log.
    EXPECT_EQ(record.lines.at("fds"), "0 1 2");
    EXPECT_EQ(record.lines.at("std 0"), "/dev/null");
    EXPECT_EQ(record.lines.at("std 1"), log.native());
    EXPECT_EQ(record.lines.at("std 2"), log.native());
#endif
    EXPECT_EQ(record.lines.at("handle"), "unusable");
    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(record.lines.at("cwd")), folder));

    // The record does not prove that the child is done with its log, so the log is read only after
    // the child has ended.
    platform::wait_process(std::stoll(record.lines.at("pid")), 30);
    std::string text = pw_test::read_file(log);
    // Windows may write line ends as CR LF; without the CRs one expected text serves both systems.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text, "before\nprobe out\nprobe err\n");
}

TEST(ProcessStartTest, DetachedChildOutlivesTheProcessThatStartedIt) {
    pw_test::TempDir dir;
    pw_test::ProcessesEndedAtExit started;
    const fs::path ids = dir / "detached.pid";
    const fs::path file = dir / "record";
    // Two commands in one argument list: the first three arguments make the started probe launch
    // another one detached and write its id to a file, and the record arguments after them are
    // meant for that second probe.
    const std::vector<std::string> detach{"detach", platform::path_to_utf8(ids), platform::path_to_utf8(dir / "log")};
    std::vector<std::string> args = detach;
    for (const std::string& arg : record_args(file, true, "-"))
        args.push_back(arg);
    const ProcessId parent = started.add(platform::start_hidden(pw_test::probe_program(), args, dir.path()));
    // Registered as soon as its id is known. This child is told to stay, so it would outlive the
    // test if a later check failed.
    const ProcessId child = started.add(std::stoll(pw_test::wait_for_file(ids)));

    // The parent has to be gone before the child is looked at, or the test would say nothing about
    // outliving it.
    platform::wait_process(parent, 30);
    EXPECT_THROW(platform::process_executable(parent), platform::NoSuchProcess);
    read_record(file);
    EXPECT_TRUE(platform::same_file(platform::process_executable(child), pw_test::probe_program()));
    // A timeout is the proof of life here: waiting for a process that had ended would return.
    EXPECT_THROW(platform::wait_process(child, 0.05), platform::ProcessTimeout);
}

TEST(ProcessStartTest, HiddenChildWritesNothingAndRunsInTheFolderGiven) {
    pw_test::TempDir dir;
    pw_test::ProcessesEndedAtExit started;
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    const fs::path file = dir / "record";
    started.add(platform::start_hidden(pw_test::probe_program(), record_args(file, false, "-"), folder));
    const ProbeRecord record = read_record(file);
    // Waiting for the end means that anything written late is in the folder too when it is checked
    // below.
    platform::wait_process(std::stoll(record.lines.at("pid")), 30);

    EXPECT_TRUE(platform::same_file(platform::path_from_utf8(record.lines.at("cwd")), folder));
    for (const char* stream : {"std 0", "std 1", "std 2"})
        EXPECT_EQ(record.lines.at(stream), platform::is_windows ? "char" : "/dev/null") << stream;
    // The record lies beside this folder, not in it, so even a single entry here would be output
    // that should have gone nowhere.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(ProcessStartTest, AProgramThatCannotStartIsAnError) {
    pw_test::TempDir dir;
    // A missing program, a missing working folder and a log that cannot be opened must each reach
    // the caller as an exception. The last check is the narrower one, as filesystem_error derives
    // from system_error.
    EXPECT_THROW(platform::start_hidden(dir / platform::executable_file_name("missing"), {}, dir.path()),
                 std::system_error);
    EXPECT_THROW(platform::start_hidden(pw_test::probe_program(), {"exit"}, dir / "no such folder"),
                 std::system_error);
    EXPECT_THROW(platform::start_detached(pw_test::probe_program(), {"exit"}, dir.path(), dir / "no folder" / "log"),
                 std::filesystem::filesystem_error);
}

TEST(ProcessControlTest, ListsDescendantsAndTheirExecutableAndStartThenKillsAndWaits) {
    pw_test::TempDir dir;
    pw_test::ProcessesEndedAtExit started;
    const ProcessId top =
        started.add(platform::start_hidden(pw_test::probe_program(), {"tree", platform::path_to_utf8(dir / "ids")},
                                           dir.path()));
    const std::vector<ProcessId> tree = pw_test::read_ids(pw_test::wait_for_file(dir / "ids"));
    // Stops the test here if the list is short, because the three ids are read by index below.
    ASSERT_EQ(tree.size(), 3u);
    started.add(tree);
    // The probe writes its ids in this order: two children of the top process, then the child of
    // the first one.
    const ProcessId child = tree[0], other_child = tree[1], grandchild = tree[2];

    std::vector<ProcessId> expected = tree;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(probe_descendants(top), expected);
    // Asking in the middle of the tree must give only what lies below, neither the other child nor
    // the process itself.
    EXPECT_EQ(probe_descendants(child), std::vector<ProcessId>{grandchild});
    // Only membership is checked, since the test process may have further descendants, such as
    // console hosts on Windows.
    const std::vector<ProcessId> mine = platform::process_descendants(platform::current_process_id());
    for (const ProcessId pid : tree)
        EXPECT_NE(std::find(mine.begin(), mine.end(), pid), mine.end()) << pid;

    EXPECT_TRUE(platform::same_file(platform::process_executable(grandchild), pw_test::probe_program()));
    EXPECT_TRUE(platform::process_executable(child).is_absolute());
    // Equal times are allowed: processes started in quick succession can fall into the same tick
    // of the system's clock.
    EXPECT_LE(platform::process_creation_time(top), platform::process_creation_time(child));
    EXPECT_LE(platform::process_creation_time(child), platform::process_creation_time(grandchild));
    // A slightly negative age is accepted because the start time and the current time may be
    // rounded differently. The upper bound catches a start time given in local time or counted
    // from the wrong epoch, which would be off by an hour or more.
    const auto age = platform::to_file_time(platform::now_utc()) - platform::process_creation_time(top);
    EXPECT_GE(age.count(), -1000000);
    EXPECT_LT(age, std::chrono::minutes{5});

    // Shows that the process was still running, so that the kill below is what ends it.
    EXPECT_THROW(platform::wait_process(other_child, 0.2), platform::ProcessTimeout);
    platform::kill_process(other_child);
    // Killing only asks for the end. The calls below expect the process to be gone and could come
    // too early without this wait.
    platform::wait_process(other_child, 10);
    expect_no_such_process([&] { platform::kill_process(other_child); }, "kill");
    expect_no_such_process([&] { platform::process_executable(other_child); }, "executable");
    expect_no_such_process([&] { platform::process_creation_time(other_child); }, "start time");
    expect_no_such_process([&] { platform::process_descendants(other_child); }, "descendants");
    // Killing one child must leave its sibling and the sibling's child both running and listed.
    expected = {child, grandchild};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(probe_descendants(top), expected);
}

// On POSIX the child stays a zombie until the test collects it; it counts as gone everywhere.
TEST(ProcessControlTest, AnEndedChildThatWasNotCollectedCountsAsGone) {
    pw_test::TempDir dir;
    pw_test::ProcessesEndedAtExit started;
    const ProcessId ended = started.add(platform::start_hidden(pw_test::probe_program(), {"exit"}, dir.path()));
    platform::wait_process(ended, 30);

    expect_no_such_process([&] { platform::kill_process(ended); }, "kill");
    expect_no_such_process([&] { platform::process_executable(ended); }, "executable");
    expect_no_such_process([&] { platform::process_creation_time(ended); }, "start time");
    expect_no_such_process([&] { platform::process_descendants(ended); }, "descendants");
    // Once a process has ended, even a wait of zero seconds must return normally, with neither a
    // timeout nor NoSuchProcess.
    platform::wait_process(ended, 0);
    const std::vector<ProcessId> mine = platform::process_descendants(platform::current_process_id());
    EXPECT_EQ(std::find(mine.begin(), mine.end(), ended), mine.end());
}

TEST(ProcessControlTest, IdsThatNoProcessCanHaveAreRefused) {
    // On POSIX 0 and -1 would name process groups, every process the caller may signal among them.
    for (const ProcessId pid : {ProcessId{-1}, ProcessId{-2}, ProcessId{1} << 40}) {
        // The third id is 2 to the power 40, whose low 32 bits are all zero. Cut down to a 32-bit
        // pid it would become 0, the caller's own process group, so the range has to be checked
        // before the id is narrowed.
        SCOPED_TRACE(pid);
        EXPECT_THROW(platform::kill_process(pid), std::invalid_argument);
        EXPECT_THROW(platform::process_executable(pid), std::invalid_argument);
        EXPECT_THROW(platform::wait_process(pid, 0), std::invalid_argument);
    }
    // Left out on Windows, where 0 is the id of the idle process.
    if constexpr (!platform::is_windows) {
        EXPECT_THROW(platform::kill_process(0), std::invalid_argument);
    }
}

#ifndef _WIN32
// On Windows the box waits for the user; only a wine run without a display lets it return.
TEST(MessageBoxTest, GoesToTheRegisteredHandlerAndReturnsAtOnce) {
    std::vector<std::string> seen;
    platform::set_message_box_handler([&](const std::string& text, const std::string& caption, unsigned style) {
        seen.push_back(caption + "|" + text + "|" + std::to_string(style));
    });
    platform::message_box("Archive damaged", "Error extracting", 64);
    // The handler holds a reference to `seen`, so it has to be removed before the test returns.
    platform::set_message_box_handler({});
    EXPECT_EQ(seen, std::vector<std::string>{"Error extracting|Archive damaged|64"});
}
#endif
