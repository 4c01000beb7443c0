// main() of every GUI test program: starts wxWidgets once for the process, makes wx asserts and
// unanswered modal dialogs fail the running test, then runs the tests.

#include "support/gui_harness.h"

#include <wx/modalhook.h>

#include <cstdio>

namespace {

void fail_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
    // On wxGTK an assert would otherwise open a dialog that blocks forever under Xvfb.
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wxWidgets assert in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

// Registered before any test's own hook, so it is asked last: it answers only the dialogs that
// nothing else expected.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override {
        wxString what = dlg->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg))
            what = box->GetMessage();
        ADD_FAILURE() << "unexpected modal dialog: \"" << what.utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists the names, possibly where no display can be opened (the Windows
    // build's tests are listed under wine before the GUI run brings its display).
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "wxWidgets could not start (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(fail_on_assert);
    wxTheApp->CallOnInit();
    int rc = 0;
    {
        UnexpectedDialogHook guard;
        guard.Register();
        rc = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
