// The harness itself: dialogs are answered through expectations, and a dialog nobody expected
// fails the test instead of blocking the run.

#include "support/gui_harness.h"

#include <gtest/gtest-spi.h>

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

TEST(GuiHarness, AnUnexpectedDialogFailsInsteadOfBlocking) {
    wxFrame frame(nullptr, wxID_ANY, wxString::FromUTF8("harness"));
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(
        {
            wxMessageDialog box(&frame, wxString::FromUTF8("nobody expects this"), wxString::FromUTF8("Surprise"));
            answer = box.ShowModal();
        },
        "nobody expects this");
    EXPECT_EQ(answer, wxID_CANCEL);
}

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

TEST(GuiHarness, PumpRunsDeferredCalls) {
    int calls = 0;
    wxTheApp->CallAfter([&] {
        ++calls;
        wxTheApp->CallAfter([&] { ++calls; });
    });
    pw_test::pump_pending();
    EXPECT_EQ(calls, 2);
}
