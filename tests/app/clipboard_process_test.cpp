// A cut in one running copy of the program, pasted in another on the same database file: the
// records move. POSIX only: the other copy is ended with SIGKILL.

#ifndef _WIN32

#include "child_process.h"
#include "clipboard_fixture.h"

#include "store/notes.h"

#include <chrono>
#include <thread>

namespace pw_app_test {
namespace {

namespace store = pagewell::store;

TEST_F(ClipboardTest, ACutInAnotherRunningCopyIsPastedHereAsAMove) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t home = add_category("Home", 1);
    const std::int64_t plan = add_note("Plan", work);
    const std::int64_t notes = add_note("Notes", work);
    store::database().close();

    // The same environment and temporary folder as this test's window.
    const fs::path signal = dir / "cut-done";
    pw_test::RunningChild other({CLIPBOARD_PROBE, dir.path().string(), std::to_string(work), signal.string()},
                                {{"PAGEWELL_ENV", std::nullopt}, {"TMPDIR", temp_root().string()}});
    ASSERT_TRUE(other.started());
    // No time is asserted: the deadline only keeps a broken run from hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(signal) && other.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(signal)) << "the other copy " << (other.running() ? "still runs" : "ended");
    EXPECT_EQ(pw_test::read_file(signal), "Cut 2 note(s). Paste with Ctrl+V.");

    open();
    window->notetree->SelectItem(window->category_items.at(home));
    window->paste();

    EXPECT_EQ(store::get_note(plan).parent_id, home);
    EXPECT_EQ(store::get_note(notes).parent_id, home);
    EXPECT_EQ(rows(window->notelist), (std::vector<std::string>{"Notes", "Plan"}));
    EXPECT_EQ(status(), "Pasted into Pagewell / Home.");
    EXPECT_FALSE(own_on_clipboard());
    EXPECT_TRUE(other.running());
    other.kill_now();
}

}  // namespace
}  // namespace pw_app_test

#endif
