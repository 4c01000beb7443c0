// Calls every function of the portable layer, so that cross-linking it for Windows proves the Win32
// side implements the whole header. Run (under wine or on Windows) it also checks a few results;
// it exits with 1 when one is wrong.

#include "platform/platform.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace platform = pagewell::platform;
namespace chr = std::chrono;

namespace {

// Raised only by check(). main turns any value above zero into exit status 1.
int failures = 0;

// Prints a line whether the condition holds or not and goes on after a failure, so one run reports
// every wrong result. The text should therefore name the property, not the fault.
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

}  // namespace

// An exception ends the remaining checks and gives exit status 1, even if no check has failed by
// then.
int main(int argc, char** argv) {
    try {
        platform::set_app_user_model_id("Orrinvale.Pagewell");
        platform::set_current_thread_name("MainThread");
        check(platform::current_thread_name() == "MainThread", "thread name");

        // The name mixes a Latin letter with katakana, so a conversion through the Western or the
        // Japanese code page would lose one of the two.
        const std::string name = "Über ノート.txt";
        const std::filesystem::path relative = platform::path_from_utf8(name);
        check(platform::path_to_utf8(relative) == name, "UTF-8 path round trip");
        check(std::filesystem::exists(platform::executable_dir()), "executable folder");

        const std::filesystem::path temp = platform::user_temp_dir();
        check(std::filesystem::is_directory(temp), "temporary folder");
        // The stream written to next is a temporary that closes at the end of its statement, so no
        // handle of it is open when the times are set.
        const std::filesystem::path file = temp / relative;
        { std::ofstream(file) << "x"; }
        // The count ends in 123456 microseconds, so a time stored in whole seconds or milliseconds
        // would not compare equal below.
        const platform::FileTime when{chr::microseconds{1'709'283'005'123'456}};
        // The two times differ by an hour, so mixing them up would show when the modification time
        // is read back.
        platform::set_file_times(file, when - chr::hours{1}, when);
        check(platform::file_modification_time(file) == when, "file times with fractions");
        platform::flush_file_to_disk(file);
        {
            const std::filesystem::path part = temp / platform::path_from_utf8("Über.part");
            // An interrupted run may have left this file behind. remove() just returns false when
            // there is none.
            std::filesystem::remove(part);
            platform::FileClaim claim = platform::create_claimed_file(part);
            // The claim must hold even against a second attempt from this same process.
            check(!platform::try_claim_file(part), "claimed file");
            // The target already exists and the claim is still held, so this covers replacing a
            // file and renaming a claimed one.
            platform::rename_durably(part, file);
            claim.release();
        }
        check(platform::remove_tree(file) && !std::filesystem::exists(file), "tree removal");

        const pagewell::text::DateTime utc{2024, 7, 15, 12, 0, 0, 250000};
        // Noon in July is clear of the hour that repeats when clocks go back in the usual zones,
        // where a local time would have two UTC answers.
        check(platform::local_to_utc(platform::utc_to_local(utc)) == utc, "local time round trip");
        check(platform::from_file_time(platform::to_file_time(utc)) == utc, "file time conversion");
        check(platform::to_file_time(platform::now_utc()) > when, "current time");
        (void)platform::now_local();

        check(platform::secure_random_bytes(32) != platform::secure_random_bytes(32), "random bytes");
        check(platform::secure_random_below(6) < 6, "random number below a bound");

        int beeps = 0;
        platform::set_beeper([&](int, int) { ++beeps; });
        platform::beep(1000, 30);
        // An empty function takes the beeper out again, so the second beep must not be counted.
        // The lambda refers to a local variable and must not stay registered beyond it.
        platform::set_beeper({});
        platform::beep(1000, 1);
        check(beeps == 1, "beeper");

        int sounds = 0;
        platform::set_sound_player([&](const std::filesystem::path&) { ++sounds; });
        platform::play_sound_file(platform::path_from_utf8("sounds/savenote.wav"));
        platform::set_sound_player({});
        check(sounds == 1, "sound player");

        platform::set_clipboard_emptier([] { return true; });
        check(platform::empty_clipboard(), "registered clipboard emptier");
        platform::set_clipboard_emptier({});
        // Without an emptier the result depends on the desktop of the moment, so it is printed and
        // not checked.
        std::printf("system clipboard emptied: %s\n", platform::empty_clipboard() ? "yes" : "no");

        check(!platform::program_arguments(argc, argv).empty(), "program arguments");
        check(platform::to_ansi_code_page("Pagewell") == "Pagewell", "ANSI code page text");
        // The two paths differ as text but name one folder, so comparing strings would not be
        // enough.
        check(platform::same_file(temp, temp / "."), "file identity");
        check(platform::executable_file_name("Tidemover") == "Tidemover.exe", "executable file name");
        // The space forces quotes around the first argument, and the empty one needs a pair of
        // quotes or it would vanish from the line.
        check(platform::windows_command_line({"a b", "", "c"}) == "\"a b\" \"\" c", "command line");
        const platform::ProcessId self = platform::current_process_id();
        check(platform::same_file(platform::process_executable(self).parent_path(), platform::executable_dir()),
              "own executable");
        check(platform::process_creation_time(self) < platform::to_file_time(platform::now_utc()), "own start time");
        const std::vector<std::string> exit_at_once{"/d", "/c", "exit 0"};
        const platform::ProcessId hidden = platform::start_hidden(platform::command_interpreter(), exit_at_once, temp);
        const platform::ProcessId detached =
            platform::start_detached(platform::command_interpreter(), exit_at_once, temp, temp / "detached.log");
        // The children may have ended already, and Windows lists console hosts too: only called.
        (void)platform::process_descendants(self);
        // Both waits come first: the kill below expects a process that has ended, and the log can
        // go once its writer is done.
        platform::wait_process(hidden, 30);
        platform::wait_process(detached, 30);
        try {
            // Returning normally counts as a failure. An exception of another type leaves for the
            // outer handler and ends the run with 1.
            platform::kill_process(hidden);
            check(false, "an ended process cannot be killed");
        } catch (const platform::NoSuchProcess&) {
            check(true, "an ended process cannot be killed");
        }
        std::filesystem::remove(temp / "detached.log");
        // The box would wait for a click on a desktop: only linked here.
        platform::set_message_box_handler({});
        // Taking the address makes the linker resolve the function without opening a box, and the
        // pointer type pins its signature.
        void (*box)(const std::string&, const std::string&, unsigned) = platform::message_box;
        check(box != nullptr, "message box");
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
