// The harness itself: dialogs are answered through expectations, and a dialog nobody expected
// fails the test instead of blocking the run.

#include "support/gui_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest-spi.h>

// The block runs with one expectation in force, which checks both texts and makes ShowModal()
// return wxID_YES without anyone clicking. It is asked before the hook that main() registered, so
// that one reports no failure.
TEST(GuiHarness, AnswersAMessageDialogAndChecksItsTexts) {
    wxFrame frame(nullptr, wxID_ANY, wxString::FromUTF8("harness"));
    int answer = 0;
    wxTEST_DIALOG(
        {
            wxMessageDialog box(&frame, wxString::FromUTF8("Delete \"Über\"?"), wxString::FromUTF8("Delete"),
                                wxYES_NO | wxICON_WARNING);
            answer = box.ShowModal();
        },
        pw_test::ExpectMessage(wxID_YES, wxString::FromUTF8("Delete \"Über\"?"), wxString::FromUTF8("Delete")));
    EXPECT_EQ(answer, wxID_YES);
}

// EXPECT_NONFATAL_FAILURE absorbs the failure it provokes, and itself fails unless exactly one is
// reported and its text contains "two". The expectation is given no caption, so the mismatch lies
// in the message alone: "one" against "two".
TEST(GuiHarness, AWrongMessageFailsTheTest) {
    wxFrame frame(nullptr, wxID_ANY, wxString::FromUTF8("harness"));
    EXPECT_NONFATAL_FAILURE(
        wxTEST_DIALOG(
            {
                wxMessageDialog box(&frame, wxString::FromUTF8("one"), wxString::FromUTF8("caption"));
                box.ShowModal();
            },
            pw_test::ExpectMessage(wxID_OK, wxString::FromUTF8("two"))),
        "two");
}

// There is no wxTEST_DIALOG here, so the hook registered in main() answers. For a message dialog
// it reports the message instead of the title, which is why the test looks for "nobody expects
// this" and not for "Surprise".
TEST(GuiHarness, AnUnexpectedDialogFailsInsteadOfBlocking) {
    wxFrame frame(nullptr, wxID_ANY, wxString::FromUTF8("harness"));
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(
        {
            wxMessageDialog box(&frame, wxString::FromUTF8("nobody expects this"), wxString::FromUTF8("Surprise"));
            answer = box.ShowModal();
        },
        "nobody expects this");
    // The hook's wxID_CANCEL comes back from ShowModal(), so code after an unexpected dialog
    // carries on as if the user had cancelled.
    EXPECT_EQ(answer, wxID_CANCEL);
}

// An expectation for these dialogs begins with the value the user would give: a text for the entry
// dialog, a zero-based row for the choice dialog. GetValue() and GetSelection() then read it as
// they would a real answer.
TEST(GuiHarness, AnswersTextEntryAndSingleChoiceDialogs) {
    wxFrame frame(nullptr, wxID_ANY, wxString::FromUTF8("harness"));
    wxString typed;
    wxTEST_DIALOG(
        {
            wxTextEntryDialog dlg(&frame, wxString::FromUTF8("Enter the name:"), wxString::FromUTF8("New note"));
            if (dlg.ShowModal() == wxID_OK)
                typed = dlg.GetValue();
        },
        wxExpectModal<wxTextEntryDialog>(wxString::FromUTF8("Shopping"), wxID_OK,
                                         wxString::FromUTF8("Enter the name:"), wxString::FromUTF8("New note")));
    EXPECT_EQ(typed.utf8_string(), "Shopping");

    wxArrayString rows;
    rows.Add(wxString::FromUTF8("Folder"));
    rows.Add(wxString::FromUTF8("Zip"));
    // -1 is no valid row, so a result of 1 ("Zip") can only come from the answered dialog.
    int chosen = -1;
    wxTEST_DIALOG(
        {
            wxSingleChoiceDialog dlg(&frame, wxString::FromUTF8("Export as:"), wxString::FromUTF8("Export"), rows);
            if (dlg.ShowModal() == wxID_OK)
                chosen = dlg.GetSelection();
        },
        wxExpectModal<wxSingleChoiceDialog>(1, wxID_OK, wxString::FromUTF8("Export as:"),
                                            wxString::FromUTF8("Export"),
                                            std::vector<wxString>{wxString::FromUTF8("Folder"),
                                                                  wxString::FromUTF8("Zip")}));
    EXPECT_EQ(chosen, 1);
}

// The first call queues a second one while the pump is already running. A pump that handled only
// what was queued at its start would leave the count at 1; to reach 2 it must also run calls added
// on the way.
TEST(GuiHarness, PumpRunsDeferredCalls) {
    int calls = 0;
    wxTheApp->CallAfter([&] {
        ++calls;
        wxTheApp->CallAfter([&] { ++calls; });
    });
    pw_test::pump_pending();
    EXPECT_EQ(calls, 2);
}

TEST(GuiHarness, AnswersFileAndDirectoryDialogsWithPathAndFileType) {
    wxFrame frame(nullptr, wxID_ANY, wxString::FromUTF8("harness"));
    pw_test::TempDir dir("pwharness");
    const wxString folder = wxString::FromUTF8(dir.path().string());
    const wxString wildcard = wxString::FromUTF8("Text (*.txt)|*.txt|Markdown (*.md)|*.md");

    // The path names a type the user did not choose: the chosen type wins, the path stays.
    struct Hook : wxFileDialogCustomizeHook {
        // The base class declares this pure virtual, so it needs a body even though the test uses
        // only the hook's address.
        void AddCustomControls(wxFileDialogCustomize&) override {}
    } hook;
    wxString path;
    int type = -1;
    wxFileDialogCustomizeHook* seen = nullptr;
    wxTEST_DIALOG(
        {
            wxFileDialog dlg(&frame, wxString::FromUTF8("Save \u00dcber"), wxString(), wxString::FromUTF8("a.txt"),
                             wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            dlg.SetCustomizeHook(hook);
            if (dlg.ShowModal() == wxID_OK) {
                path = dlg.GetPath();
                type = dlg.GetFilterIndex();
            }
        },
        pw_test::ExpectFileDialog(wxID_OK, folder + wxString::FromUTF8("/b.txt"), 1)
            .Shaped({wxString::FromUTF8("Save \u00dcber"), wxString::FromUTF8("a.txt"), wildcard,
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT, 0})
            .WithCustomizeHook([&](wxFileDialogCustomizeHook* given) { seen = given; }));
    EXPECT_EQ(path, folder + wxString::FromUTF8("/b.txt"));
    // Filter indexes count from 0, so 1 is the Markdown type although the path ends in ".txt".
    EXPECT_EQ(type, 1);
    // Comparing addresses shows that the expectation received the very object passed to
    // SetCustomizeHook().
    EXPECT_EQ(seen, &hook);

    wxString chosen;
    wxTEST_DIALOG(
        {
            wxDirDialog dlg(&frame, wxString::FromUTF8("Pick"), wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
            if (dlg.ShowModal() == wxID_OK)
                chosen = dlg.GetPath();
        },
        wxExpectModal<wxDirDialog>(folder, wxID_OK, wxString::FromUTF8("Pick"), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST));
    EXPECT_EQ(chosen, folder);
}
