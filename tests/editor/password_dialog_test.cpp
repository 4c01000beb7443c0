// The password generator's dialog and the command that types its password into the editor.

#include "edit_keys_fixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>

namespace pw_editor_test {
namespace {

// Digits stay ticked because the dialog starts that way, so the result can be recognised by its
// characters. Four is also the smallest length the spin control accepts.
void only_digits_of_length_4(PasswordGeneratorDialog& dlg) {
    dlg.length_sc->SetValue(4);
    dlg.cb_lowercase->SetValue(false);
    dlg.cb_uppercase->SetValue(false);
    dlg.cb_symbols->SetValue(false);
}

bool is_digits(const std::string& text) {
    // An empty text needs its own test: find_first_not_of finds nothing in it, which alone would
    // make it count as digits.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool a_password_dialog_remains() {
    // A destroyed top-level window stays in wxTopLevelWindows until it is really deleted and waits
    // in wxPendingDelete meanwhile, so one listed there counts as gone. The cast is needed only
    // for the lookup by pointer.
    for (const wxWindow* top : wxTopLevelWindows)
        if (dynamic_cast<const PasswordGeneratorDialog*>(top) && !wxPendingDelete.Member(const_cast<wxWindow*>(top)))
            return true;
    return false;
}

TEST_F(EditKeysTest, TheDialogStartsWithTheDefaultsInKeyboardOrder) {
    open_plan();
    PasswordGeneratorDialog dlg(window);
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Password Generator");
    EXPECT_EQ(dlg.GetParent(), window);
    EXPECT_EQ(dlg.length_sc->GetValue(), 12);
    EXPECT_EQ(dlg.length_sc->GetMin(), 4);
    EXPECT_EQ(dlg.length_sc->GetMax(), 128);

    // The panel's children in creation order are the order the keyboard reaches them.
    std::vector<std::string> controls;
    // Boxes are recorded with their state, so one comparison covers order, labels and defaults.
    for (const wxWindow* child : dlg.length_sc->GetParent()->GetChildren()) {
        if (const auto* box = dynamic_cast<const wxCheckBox*>(child))
            controls.push_back(box->GetLabel().utf8_string() + (box->GetValue() ? " [x]" : " [ ]"));
        else if (dynamic_cast<const wxSpinCtrl*>(child))
            controls.push_back("length");
        else if (const auto* button = dynamic_cast<const wxButton*>(child))
            controls.push_back(button->GetId() == wxID_OK ? "OK" : button->GetId() == wxID_CANCEL ? "Cancel" : "?");
        else
            controls.push_back(child->GetLabel().utf8_string());
    }
    // The button row may be reordered to the platform's visual order (Cancel first on GTK).
    ASSERT_EQ(controls.size(), 8u);
    // Only the last two entries may change places; the six before them must match exactly.
    if (controls[6] == "Cancel")
        std::swap(controls[6], controls[7]);
    EXPECT_EQ(controls, (std::vector<std::string>{"Length:", "length", "Lowercase (a-z) [x]", "Uppercase (A-Z) [x]",
                                                  "Digits (0-9) [x]", "Symbols (!@#...) [x]", "OK", "Cancel"}));

    EXPECT_EQ(dlg.get_password().size(), 12u);
    only_digits_of_length_4(dlg);
    const std::string digits = dlg.get_password();
    EXPECT_EQ(digits.size(), 4u);
    EXPECT_TRUE(is_digits(digits)) << digits;
}

TEST_F(EditKeysTest, OkTypesThePasswordOverTheSelection) {
    open_plan("user: secret here");
    window->notefield->SetSelection(6, 12);
    // Through the menu row, as the user chooses it.
    const std::unique_ptr<wxMenu> menu = window->make_edit_context_menu();
    // The password row is the menu's last, so it is found by position, and its identifier is read
    // from the item because the rows carry no standard ones.
    const int generate = menu->FindItemByPosition(menu->GetMenuItemCount() - 1)->GetId();
    wxCommandEvent chosen(wxEVT_MENU, generate);
    wxTEST_DIALOG(menu->ProcessEvent(chosen), AnswerPasswordDialog(wxID_OK, only_digits_of_length_4));

    const std::string text = editor_text();
    // The selection covers "secret", characters 6 to 12 of 17. Replacing those 6 by 4 digits
    // leaves 15, with the caret after the new text at 6 + 4 = 10.
    ASSERT_EQ(text.size(), 15u) << text;
    EXPECT_EQ(text.substr(0, 6), "user: ");
    EXPECT_TRUE(is_digits(text.substr(6, 4))) << text;
    EXPECT_EQ(text.substr(10), " here");
    EXPECT_EQ(window->notefield->GetInsertionPoint(), 10);
    EXPECT_EQ(label(), "Plan *");
    EXPECT_EQ(status(), "Modified");
    EXPECT_FALSE(a_password_dialog_remains());

    // The defaults at the caret.
    window->notefield->SetInsertionPointEnd();
    wxCommandEvent again(wxEVT_MENU);
    // The handler is called directly this time. With its settings untouched the dialog gives 12
    // characters, added at the end, so the first 15 stay as they were.
    wxTEST_DIALOG(window->on_generate_password(again), AnswerPasswordDialog(wxID_OK));
    EXPECT_EQ(editor_text().size(), 15u + 12u);
    EXPECT_EQ(editor_text().substr(0, 15), text);
}

TEST_F(EditKeysTest, CancelTypesNothing) {
    open_plan("user: secret here");
    window->notefield->SetSelection(6, 12);
    wxCommandEvent event(wxEVT_MENU);
    // Settings changed in the dialog must not matter after Cancel: text, selection and status stay
    // as they were.
    wxTEST_DIALOG(window->on_generate_password(event), AnswerPasswordDialog(wxID_CANCEL, only_digits_of_length_4));
    EXPECT_EQ(editor_text(), "user: secret here");
    long from = 0, to = 0;
    window->notefield->GetSelection(&from, &to);
    EXPECT_EQ(from, 6);
    EXPECT_EQ(to, 12);
    EXPECT_EQ(status(), "Saved");
    EXPECT_FALSE(a_password_dialog_remains());
}

TEST_F(EditKeysTest, NoCharacterClassIsReportedAfterOk) {
    open_plan("user: secret here");
    window->notefield->SetSelection(6, 12);
    auto clear_every_class = [](PasswordGeneratorDialog& dlg) {
        for (wxCheckBox* box : {dlg.cb_lowercase, dlg.cb_uppercase, dlg.cb_digits, dlg.cb_symbols})
            box->SetValue(false);
    };
    wxCommandEvent event(wxEVT_MENU);
    // Two dialogs follow each other: the generator is accepted with every class cleared, then the
    // message appears. The selected "secret" must survive, so it may not be removed before there
    // is a password to replace it.
    wxTEST_DIALOG(window->on_generate_password(event), AnswerPasswordDialog(wxID_OK, clear_every_class),
                  pw_test::ExpectMessage(wxID_OK, wxs("Select at least one password character type."),
                                         wxs("Password Generator")));
    EXPECT_EQ(editor_text(), "user: secret here");
    EXPECT_EQ(status(), "Saved");
    EXPECT_FALSE(a_password_dialog_remains());
}

}  // namespace
}  // namespace pw_editor_test
