// A run that is killed while a note has unsaved changes: the draft timer of the real window, in
// its running event loop, has kept the text, and the next start offers it back. POSIX only: the
// run is ended with SIGKILL.

#ifndef _WIN32

#include "child_process.h"
#include "window_fixture.h"

#include "store/drafts.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace pw_app_test {
namespace {

class DraftCrashTest : public WindowTest {
protected:
    std::optional<std::string> stored_draft() {
        const auto row = pagewell::store::database().fetch_one("SELECT content FROM draft");
        // Let go of the file between two looks, so the child is never kept waiting on it.
        pagewell::store::database().close();
        return row ? std::optional<std::string>((*row)[0].as_text()) : std::nullopt;
    }
};

TEST_F(DraftCrashTest, TextTypedBeforeAKillIsOfferedBackAtTheNextStart) {
    prepare_db();
    const std::int64_t work = add_category("Work", 1);
    const std::int64_t plan = add_note("Plan", work);
    pagewell::store::database().execute("UPDATE note SET content = 'first line' WHERE id = ?", {plan});
    pagewell::store::database().close();

    // The child reads the environment "dev", as the test's window does.
    pw_test::RunningChild child({DRAFT_PROBE, dir.path().string(), std::to_string(plan), "\nsecond line"},
                                {{"PAGEWELL_ENV", std::nullopt}});
    ASSERT_TRUE(child.started());

    // No time is asserted: the deadline only keeps a broken run from hanging the suite.
    std::optional<std::string> draft;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(draft = stored_draft()) && child.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(draft) << "no draft was written; the child " << (child.running() ? "still runs" : "ended");
    EXPECT_EQ(*draft, "first line\nsecond line");

    const int wait_status = child.kill_now();
    ASSERT_TRUE(WIFSIGNALED(wait_status));
    EXPECT_EQ(WTERMSIG(wait_status), SIGKILL);

    open();
    wxTEST_DIALOG(window->recover_draft(),
                  pw_test::ExpectMessage(wxID_YES,
                                         pagewell::app::wxs("Pagewell closed before your changes to \"Plan\" were "
                                                            "saved. Restore them?"),
                                         pagewell::app::wxs("Recover unsaved changes")));
    ASSERT_TRUE(window->note);
    EXPECT_EQ(window->note->id, plan);
    EXPECT_EQ(window->notefield->GetValue().utf8_string(), "first line\nsecond line");
    EXPECT_TRUE(window->has_unsaved_changes());
    EXPECT_EQ(window->GetTitle().utf8_string(), "*Plan - Pagewell [dev]");
    EXPECT_EQ(window->notefieldlabel->GetLabel().utf8_string(), "Plan *");
    EXPECT_EQ(status(), "Unsaved changes restored. Press Ctrl+S to keep them.");
    EXPECT_EQ(pagewell::store::database()
                  .fetch_one("SELECT content FROM note WHERE id = ?", {plan})
                  .value()[0]
                  .as_text(),
              "first line");
}

}  // namespace
}  // namespace pw_app_test

#endif
