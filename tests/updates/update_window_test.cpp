// The main window's update check, the update dialog and the end of a download, against the fake
// service.

#include "update_window_fixture.h"

#include "store/notes.h"
#include "support/zip_fixture.h"
#include "zip_of_zeros.h"
#include "updates/window/update_mailbox.h"

using namespace pw_update_test;
using pagewell::app::Application;
namespace store = pagewell::store;
namespace updates = pagewell::updates;

namespace {

// Drives the real window, updater and dialogs against a local fake service, from the start of a
// check to the end of a download. A test sets a canned reply, starts a check, and calls
// finish_checks(), which waits for the worker threads and then runs the calls they queued for the
// window. Accepting the offered version starts a download, whose end reaches the window in the
// same way through finish_download(). Since results arrive as queued calls, a test has to pump
// them before it looks at the window, and a dialog they open has to be expected around that
// pumping.
const std::string newer_info_url = "http://127.0.0.1:1/pagewell-1.2.0.zip";

// For checks whose offer is declined or not shown, so nothing is fetched from this address; the
// tests that accept an offer use an address at a fake service. The default changelog holds
// Markdown to show what the dialog makes of it.
nlohmann::json newer_info(const std::string& changelog = "## New\n\n- *faster* start") {
    return {{"main_app_last_version", "1.2.0"}, {"main_app_url", newer_info_url}, {"last_change_message", changelog}};
}

}  // namespace

TEST_F(UpdateWindowTest, VisibleChecksReportTheirOutcomeUnderUpdates) {
    open_window();
    struct Case {
        const char* what;
        pw_test::Reply reply;
        std::string shown;
    };
    // Version 0.0.0 is the one the window itself has without as_release_build(), so an equal
    // version counts as up to date. The last reply says OK but carries no info, and that has to
    // end as a failure, not as "up to date".
    const Case cases[] = {
        {"up to date", pw_test::Reply::json({{"status", "OK"}, {"info", {{"main_app_last_version", "0.0.0"}}}}),
         "Pagewell is up to date."},
        {"a login is needed", pw_test::Reply::json({{"status", "login_required"}}, 401),
         "Checking for updates requires logging in to your Orrinvale account."},
        {"another failure", pw_test::Reply::json({{"status", "OK"}}), "Could not check for updates."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("/api/update/", c.reply);
        // The box opens while finish_checks() runs the queued result, not inside
        // check_for_update(), so both calls belong in the expected block.
        wxTEST_DIALOG(
            {
                window->check_for_update(false);
                finish_checks();
            },
            ExpectUpdatesBox(c.shown));
    }
}

TEST_F(UpdateWindowTest, SilentChecksThatFailOrFindNothingShowNothing) {
    open_window();
    for (const pw_test::Reply& reply : {pw_test::Reply::json({{"status", "login_required"}}, 401),
                                        pw_test::Reply::json({{"status", "OK"}, {"info", {{"main_app_last_version", "0.0.0"}}}})}) {
        service.on("/api/update/", reply);
        window->check_for_update(true);
        finish_checks();  // an unexpected box would fail the test
    }
    // Two requests prove that both checks really ran; otherwise a check that never started would
    // pass as a silent one.
    EXPECT_EQ(service.requests_to("/api/update/").size(), 2u);
}

TEST_F(UpdateWindowTest, TwoVisibleChecksShowTwoBoxes) {
    open_window();
    // Both checks are under way before either answers.
    service.on("/api/update/", [](const pw_test::RecordedRequest&) {
        pw_test::Reply reply = pw_test::Reply::json({{"status", "OK"}, {"info", {{"main_app_last_version", "0.0.0"}}}});
        // Without the delay the first check could be over before the second begins, and the test
        // would no longer cover two checks running side by side.
        reply.delay_before_headers = std::chrono::milliseconds{300};
        return reply;
    });
    wxTEST_DIALOG(
        {
            window->check_for_update(false);
            window->check_for_update(false);
            finish_checks();
        },
        ExpectUpdatesBox("Pagewell is up to date."), ExpectUpdatesBox("Pagewell is up to date."));
}

TEST_F(UpdateWindowTest, ANewerVersionIsOfferedAlsoToASilentCheck) {
    open_window();
    as_release_build();
    answer_update(newer_info());
    // The order matters little, but both values do: silence holds back only failures and "up to
    // date", never a newer version. Declining the first offer must also not keep the second from
    // being made.
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        bool offered = false;
        wxTEST_DIALOG(
            {
                window->check_for_update(silent);
                finish_checks();
            },
            ExpectUpdateDialog([&](UpdateDialog& dialog) {
                offered = true;
                EXPECT_EQ(dialog.GetParent(), window);
                EXPECT_EQ(pw_test::dialog_message(&dialog).utf8_string(),
                          "Pagewell 1.2.0 is available (you have 1.0.1).\n&Changelog:");
                // The Markdown becomes plain text for the text control: the heading mark and the
                // asterisks go, and the list dash turns into a bullet.
                EXPECT_EQ(dialog.changelog->GetValue().utf8_string(), "New\n\n\u2022 faster start");
                return wxID_CANCEL;  // "&Later"
            }));
        EXPECT_TRUE(offered);
        EXPECT_EQ(window->update_progress, nullptr) << "no download starts";
    }
}

TEST_F(UpdateWindowTest, TheUpdateDialogOfABuiltVersion) {
    open_window();
    as_release_build();
    // Built directly with the last argument true, the dialog offers the installation; the next
    // test passes false and gets a dialog that only informs.
    UpdateDialog dialog(window, updates::AvailableUpdate{"1.2.0", newer_info_url, "What is new"}, true);

    EXPECT_EQ(dialog.GetTitle().utf8_string(), "Update available");
    EXPECT_EQ(dialog.GetSize(), wxSize(560, 420));
    EXPECT_EQ(pw_test::dialog_message(&dialog).utf8_string(),
              "Pagewell 1.2.0 is available (you have 1.0.1).\n&Changelog:");
    EXPECT_EQ(dialog.changelog->GetValue().utf8_string(), "What is new");
    const long style = dialog.changelog->GetWindowStyleFlag();
    EXPECT_TRUE((style & wxTE_MULTILINE) && (style & wxTE_READONLY)) << style;
    EXPECT_EQ(label_of(dialog.FindWindow(wxID_OK)), "&Download and install");
    EXPECT_EQ(label_of(dialog.FindWindow(wxID_CANCEL)), "&Later");
    // With neither a permanent nor a temporary default item, Enter has no default button to press
    // and so cannot start the download that way.
    EXPECT_EQ(dialog.GetDefaultItem(), nullptr);
    EXPECT_EQ(dialog.GetTmpDefaultItem(), nullptr);

    // The dialog is never shown here, so the initialisation that showing it would trigger is
    // called by hand. Focus then has to be on the changelog, where a screen reader or the arrow
    // keys can start reading.
    dialog.InitDialog();
    EXPECT_EQ(wxWindow::FindFocus(), dialog.changelog);
}

TEST_F(UpdateWindowTest, TheUpdateDialogOfADevelopmentBuildOnlyInforms) {
    open_window();
    UpdateDialog dialog(window, updates::AvailableUpdate{"1.2.0", newer_info_url, ""}, false);
    EXPECT_EQ(pw_test::dialog_message(&dialog).utf8_string(),
              "Pagewell 1.2.0 is available (you have 0.0.0). Updates install only in built versions.\n&Changelog:");
    EXPECT_EQ(dialog.changelog->GetValue().utf8_string(), "No changelog provided.");
    EXPECT_EQ(dialog.FindWindow(wxID_OK), nullptr);
    EXPECT_EQ(label_of(dialog.FindWindow(wxID_CANCEL)), "&Close");
    std::vector<std::string> buttons;
    // The buttons are not direct children of the dialog but sit in its first child, so the search
    // goes one level down. Comparing the whole list shows that "&Close" is the only button there.
    for (wxWindow* child : dialog.GetChildren().front()->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child))
            buttons.push_back(label_of(button));
    EXPECT_EQ(buttons, std::vector<std::string>{"&Close"});
}

TEST_F(UpdateWindowTest, EscapeClosesTheUpdateDialogWithoutADownload) {
    open_window();
    as_release_build();
    answer_update(newer_info());
    wxTEST_DIALOG(
        {
            window->check_for_update(false);
            finish_checks();
        },
        ExpectUpdateDialog([](UpdateDialog& dialog) {
            // The dialog's own answer to Escape: a click of its cancel button.
            int clicked = wxID_NONE;
            // A handler bound at run time is called before those of the dialog's class, and it
            // does not skip the event, so the click ends here. No modal loop is running, as the
            // hook answers in place of ShowModal(), and the recorded id is returned as the
            // dialog's answer instead.
            dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) { clicked = event.GetId(); });
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            dialog.ProcessWindowEvent(escape);
            EXPECT_EQ(clicked, wxID_CANCEL);
            return clicked;
        }));
    EXPECT_EQ(window->update_progress, nullptr);
}

TEST_F(UpdateWindowTest, AResultThatArrivesAfterTheWindowHasGoneIsDropped) {
    open_window();
    service.on("/api/update/", [](const pw_test::RecordedRequest&) {
        pw_test::Reply reply = pw_test::Reply::json({{"status", "OK"}, {"info", {{"main_app_last_version", "0.0.0"}}}});
        // Three seconds is well above the one second allowed below, so an end of the window that
        // waited for this answer would fail the test.
        reply.delay_before_headers = std::chrono::seconds{3};
        return reply;
    });
    // A weak pointer lets the test see the updater's end without keeping it alive; a shared one
    // would make expired() false for good.
    std::weak_ptr<updates::Updater> updater = window->updater;
    window->check_for_update(false);
    // The window may go only once the request has reached the service. Earlier than that, the
    // check might not have started its request, and there would be nothing to cut.
    ASSERT_TRUE(pw_test::wait_for([&] { return service.requests_to("/api/update/").size() == 1; }));
    // The check waits for its answer as the window goes: its request is cut, and the window's end
    // does not wait for the service.
    const auto start = std::chrono::steady_clock::now();
    window->Destroy();
    // Destroy() on a top-level window only marks it for deletion, and the idle pass does the
    // deleting. After that the pointer dangles, so it is cleared at once.
    wxTheApp->ProcessIdle();
    window = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{1});
    EXPECT_TRUE(updater.expired()) << "the updater went with the window, its check joined";
    pw_test::pump_pending();  // nothing is shown and nothing of the window is touched
    EXPECT_EQ(service.requests_to("/api/update/").size(), 1u);
}

TEST_F(UpdateWindowTest, CallsQueuedForAWindowThatIsDestroyedNeverRun) {
    open_window();
    // The shared pointer keeps the mailbox alive beyond the window, as a worker thread that still
    // wants to post would.
    auto mailbox = std::make_shared<updates::UpdateMailbox>(window);
    int ran = 0;
    mailbox->post([&] { ++ran; });
    pw_test::pump_pending();
    EXPECT_EQ(ran, 1);
    mailbox->post([&] { ++ran; });
    window->Destroy();  // the queued call goes with the window
    pw_test::pump_pending();
    wxTheApp->ProcessIdle();
    window = nullptr;
    // Closing after the window has gone must be harmless, and a post to a closed mailbox must be
    // dropped. The counter therefore stays at 1, from the one call that was pumped while the
    // window lived.
    mailbox->close();
    mailbox->post([&] { ++ran; });
    pw_test::pump_pending();
    EXPECT_EQ(ran, 1);
}

TEST_F(UpdateWindowTest, OnlyTheFirstFinalStatusOfADownloadIsActedOn) {
    open_window();
    // Without a progress dialog nothing happens at all.
    window->on_update_downloaded(updates::UpdateFlags::HTTP_404_ERROR);
    // Acting on a success closes the database before the installer is started, so a database that
    // is still open shows that the status was ignored.
    window->on_update_downloaded(updates::UpdateFlags::SUCCESSFUL);
    EXPECT_TRUE(database_open());

    show_progress();
    wxTEST_DIALOG(window->on_update_downloaded(updates::UpdateFlags::HTTP_404_ERROR),
                  ExpectErrorBox("Downloading the update failed. Please try again later."));
    EXPECT_EQ(window->update_progress, nullptr);
    // No box is expected around this call, so a second message would fail the test. The first
    // status took the progress dialog away, and a status that finds no dialog does nothing.
    window->on_update_downloaded(updates::UpdateFlags::CONNECTION_ERROR);

    show_progress();
    window->on_update_downloaded(updates::UpdateFlags::CANCELLED);  // no message
    EXPECT_EQ(window->update_progress, nullptr);
    // A success that comes after a cancel must not begin the installation the user has just called
    // off.
    window->on_update_downloaded(updates::UpdateFlags::SUCCESSFUL);
    EXPECT_TRUE(database_open());
}

TEST_F(UpdateWindowTest, ASuccessWithUnsavedChangesAndCancelKeepsTheDatabaseOpen) {
    const std::int64_t plan = stored_note("Plan", "stored");
    open_window();
    window->open_note(plan, false);
    // Typing without saving is what makes the window ask before it installs; with a clean note
    // there would be no question to cancel.
    type(" typed");
    show_progress();
    wxTEST_DIALOG(window->on_update_downloaded(updates::UpdateFlags::SUCCESSFUL),
                  pw_editor_test::ExpectQuestion(wxID_CANCEL, "installing the update"));
    EXPECT_EQ(window->update_progress, nullptr);
    EXPECT_TRUE(database_open());
    EXPECT_TRUE(window->has_unsaved_changes());
    // Cancelling the question stops everything after the download: the typed text is still there,
    // unsaved, and no launch log has been written.
    EXPECT_FALSE(fs::exists(dir / "Tidemover-launch.log"));
}

TEST_F(UpdateWindowTest, AMissingInstallerClosesTheDatabaseAndTheNextNoteOperationReopensIt) {
    const std::int64_t plan = stored_note("Plan", "stored");
    open_window();
    show_progress();
    wxTEST_DIALOG(window->on_update_downloaded(updates::UpdateFlags::SUCCESSFUL),
                  ExpectErrorBox("Could not start the updater."));
    // The database is closed before the start of the installer is tried, so a failed start leaves
    // it closed while the window lives on.
    EXPECT_FALSE(database_open());
    EXPECT_FALSE(fs::exists(dir / "Tidemover-launch.log"));

    // Nothing in the test opens the database again, so these steps work only if the store does so
    // by itself when it is next used. The saved text, "stored" plus " and more", shows that the
    // edit reached the reopened file.
    window->open_note(plan, false);
    type(" and more");
    EXPECT_TRUE(window->save_current_note());
    EXPECT_EQ(stored_content(plan), "stored and more");
}

TEST_F(UpdateWindowTest, ANewerVersionIsNotOfferedWhileADownloadIsShown) {
    open_window();
    as_release_build();
    answer_update(newer_info());
    show_progress();
    // Kept for comparison: the check must leave this very dialog in place, since a new one would
    // cut the running download off from its display.
    wxProgressDialog* const shown = window->update_progress;
    window->check_for_update(false);
    finish_checks();  // an update dialog would fail the test
    EXPECT_EQ(window->update_progress, shown);
}

TEST_F(UpdateWindowTest, AcceptingStartsTheDownloadUnderAProgressDialog) {
    open_window();
    as_release_build();
    std::function<void()> held;  // the download's thread does not run in this test
    // Keeping the body instead of running it leaves the download in its started state, so the test
    // alone decides which progress values arrive and when the thread runs.
    window->updater->thread_starter = [&](std::function<void()> body) { held = std::move(body); };
    accept_update();

    wxProgressDialog* const progress = window->update_progress;
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetTitle().utf8_string(), "Downloading update");
    EXPECT_EQ(progress->GetMessage().utf8_string(), "Downloading Pagewell 1.2.0...");
    EXPECT_EQ(progress->GetRange(), 100);
    EXPECT_EQ(progress->GetParent(), window);
    EXPECT_EQ(progress_style_of(*progress), wxPD_APP_MODAL | wxPD_CAN_ABORT);
    EXPECT_EQ(progress->GetValue(), 0);

    // The gauge never reaches its end while the download runs.
    for (const auto& [percentage, gauge] : {std::pair{0.0, 0}, {45.7, 45}, {99.9, 99}, {100.0, 99}}) {
        // A progress dialog without wxPD_AUTO_HIDE that reaches its maximum, here 100, waits for
        // the user to dismiss it. Stopping at 99 leaves the closing to the final status.
        window->on_update_progress(percentage);
        EXPECT_EQ(progress->GetValue(), gauge) << percentage;
    }
    // stop() queues one CANCELLED itself, and the held body queues another when it runs and finds
    // the download stopped. Joining the thread before pumping makes sure both are waiting.
    window->updater->stop();
    std::thread(std::move(held)).join();
    pw_test::pump_pending();  // CANCELLED twice: the dialog closes once, without a message
    EXPECT_EQ(window->update_progress, nullptr);
}

TEST_F(UpdateWindowTest, CancelStopsTheDownloadAtTheNextReportWithoutAMessage) {
    open_window();
    as_release_build();
    pw_test::Reply slow = pw_test::Reply::text(200, std::string(400000, 'x'), "application/octet-stream");
    // 400000 bytes in pieces of 4096 make 98 pieces, and with 30 ms between them the reply takes
    // about three seconds, so Cancel arrives in the middle of it.
    slow.piece_size = 4096;
    slow.piece_pause = std::chrono::milliseconds{30};
    service.on("/files/update.zip", slow);
    accept_update();
    ASSERT_NE(window->update_progress, nullptr);

    press_cancel();
    // The dialog is closed by a call queued for this thread, so the condition has to pump on each
    // try; merely waiting would never see it go.
    ASSERT_TRUE(pw_test::wait_for([&] {
        pw_test::pump_pending();
        return window->update_progress == nullptr;
    }));
    EXPECT_EQ(window->updater->update_status(), updates::UpdateFlags::CANCELLED);
    finish_download();  // the download thread's own CANCELLED finds no dialog
    window->on_update_downloaded(updates::UpdateFlags::SUCCESSFUL);
    EXPECT_TRUE(database_open());
    // A cancelled download must not leave its partial archive behind.
    EXPECT_FALSE(fs::exists(window->updater->dest_path()));
}

TEST_F(UpdateWindowTest, CancelOnASlowLineClosesTheDialogWithinASecondAndANewDownloadWorks) {
    open_window();
    as_release_build();
    // A service that has not answered yet (no report can come), a byte a second with the
    // updater's own chunk size, and an archive whose check before the hand-over takes many seconds
    // (it unpacks to 8 GiB).
    pw_test::Reply silent = pw_test::Reply::text(200, "PK", "application/octet-stream");
    silent.delay_before_headers = std::chrono::seconds{3};
    pw_test::Reply crawl = pw_test::Reply::text(200, std::string(200, 'x'), "application/octet-stream");
    // One byte a second makes the 200 bytes last over three minutes, so neither the thread nor the
    // dialog can meet the limit by reaching the end of the reply.
    crawl.piece_size = 1;
    crawl.piece_pause = std::chrono::seconds{1};
    const std::string huge = pw_update_test::zip_of_zeros(8 * 1024);
    struct Case {
        const char* what;
        pw_test::Reply reply;
        // Tells when the download has reached the stage the case is about, so that Cancel is not
        // pressed too early and a different stage tested.
        std::function<bool(pw_test::FakeService&)> under_way;
    };
    const Case cases[] = {
        // The first request only reads the headers.
        {"no answer yet", silent, [](pw_test::FakeService& line) { return line.requests_to("/files/update.zip").size() == 1; }},
        {"a byte a second", crawl, [](pw_test::FakeService& line) { return line.requests_to("/files/update.zip").size() == 2; }},
        {"the archive being checked", pw_test::Reply::text(200, huge, "application/octet-stream"),
         [&](pw_test::FakeService&) {
             // All bytes have arrived but the status is still DOWNLOADING: together these mark the
             // time after the last byte in which the archive is checked.
             return window->updater->downloaded_size() == static_cast<std::int64_t>(huge.size()) &&
                    window->updater->update_status() == updates::UpdateFlags::DOWNLOADING;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A service of its own gives each case request counts that start at zero, which the
        // conditions on one and two requests rely on.
        pw_test::FakeService line;
        line.on("/files/update.zip", c.reply);
        answer_update({{"main_app_last_version", "1.2.0"}, {"main_app_url", line.base_url() + "files/update.zip"}});
        wxTEST_DIALOG(
            {
                window->check_for_update(false);
                finish_checks();
            },
            ExpectUpdateDialog([](UpdateDialog&) { return wxID_OK; }));
        ASSERT_NE(window->update_progress, nullptr);
        ASSERT_TRUE(pw_test::wait_for([&] { return c.under_way(line); }));

        press_cancel();
        // Both limits are measured from this moment, so the closing of the dialog and the end of
        // the thread share a single second.
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(pw_test::wait_for([&] {
            pw_test::pump_pending();
            return window->update_progress == nullptr;
        }));
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds{1}) << "the dialog closed";
        EXPECT_TRUE(window->updater->download_completed());
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds{1}) << "the thread ended";
        EXPECT_EQ(window->updater->update_status(), updates::UpdateFlags::CANCELLED);
        // Runs the CANCELLED that the ended thread may have left. If it stayed queued, it could
        // close the progress dialog of the next case.
        pw_test::pump_pending();
    }

    // The next download is accepted and runs to its end: the missing installer is all that stops it.
    service.on("/files/update.zip", pw_test::Reply::text(200, pw_test::make_zip({{"Pagewell.exe", "new"}}),
                                                         "application/octet-stream"));
    accept_update();
    ASSERT_NE(window->update_progress, nullptr);
    wxTEST_DIALOG(finish_download(), ExpectErrorBox("Could not start the updater."));
    // The status tells of the download only, so it stays SUCCESSFUL although the installer could
    // not be started.
    EXPECT_EQ(window->updater->update_status(), updates::UpdateFlags::SUCCESSFUL);
}

TEST_F(UpdateWindowTest, AFailedDownloadShowsOneErrorBox) {
    open_window();
    as_release_build();
    struct Case {
        const char* what;
        pw_test::Reply reply;
        std::string shown;
    };
    // A refusal with a reason shows the service's own words, and one without falls back to a fixed
    // sentence. The web page comes with status 200, as from a sign-in page in between, and still
    // has to count as a failed download.
    const Case cases[] = {
        {"403 with a reason", pw_test::Reply::json({{"errors", {"Your plan has ended."}}}, 403), "Your plan has ended."},
        {"403 without one", pw_test::Reply::json({{"status", "forbidden"}}, 403), "Your account can't download this update."},
        {"401", pw_test::Reply::json({{"status", "login_required"}}, 401),
         "Downloading this update requires logging in to your Orrinvale account."},
        {"500", pw_test::Reply::json({{"status", "error"}}, 500), "Downloading the update failed. Please try again later."},
        {"a web page", pw_test::Reply::text(200, "<html>Sign in</html>", "text/html"),
         "Downloading the update failed. Please try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on("/files/update.zip", c.reply);
        accept_update();
        // accept_update() has already answered the offer, so the one dialog left to expect is the
        // error box, which opens as finish_download() pumps the final status.
        wxTEST_DIALOG(finish_download(), ExpectErrorBox(c.shown));
        // The next case depends on this too: no newer version is offered while a progress dialog
        // is still set.
        EXPECT_EQ(window->update_progress, nullptr);
    }
}

TEST_F(UpdateWindowTest, ADownloadThatCannotStartClosesItsDialogAtOnce) {
    open_window();
    as_release_build();
    std::function<void()> held;  // a cancelled download whose thread has not ended yet
    window->updater->thread_starter = [&](std::function<void()> body) { held = std::move(body); };
    accept_update();
    // Stopping closes the dialog, but the held body has not run, so to the updater the first
    // download is still unfinished.
    window->updater->stop();
    pw_test::pump_pending();
    ASSERT_EQ(window->update_progress, nullptr);

    answer_update({{"main_app_last_version", "1.2.0"}, {"main_app_url", archive_url()}});
    // accept_update() cannot be used here, as it expects only the offer. The refused start reports
    // its failure within the same block, so the error box has to be expected right after the
    // update dialog.
    wxTEST_DIALOG(
        {
            window->check_for_update(false);
            finish_checks();
        },
        ExpectUpdateDialog([](UpdateDialog&) { return wxID_OK; }),
        ExpectErrorBox("Downloading the update failed. Please try again later."));
    EXPECT_EQ(window->update_progress, nullptr);
    // Runs the held body at last, so the first download ends before the test does; its late status
    // is then pumped and finds no dialog to close.
    std::thread(std::move(held)).join();
    pw_test::pump_pending();
}
