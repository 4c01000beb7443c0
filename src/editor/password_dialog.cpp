/*
 * Builds the form in the constructor and turns its controls into a password on request. Nothing is
 * generated or stored until get_password runs; it reads the controls as they stand then, so it has
 * to be called while the dialog object still exists. Each call draws a new password.
 */
#include "editor/password_dialog.h"

#include "app/wx_text.h"
#include "editor/password_generator.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace pagewell::editor {

using app::wxs;

namespace {

// The generator itself accepts any length from 1; the narrower range of 4 to 128 is set here, on
// the spin control.
inline constexpr int DEFAULT_LENGTH = 12;
inline constexpr int MIN_LENGTH = 4;
inline constexpr int MAX_LENGTH = 128;

}  // namespace

// Controls are created in the order the keyboard reaches them: the length, the classes, the buttons.
PasswordGeneratorDialog::PasswordGeneratorDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxs("Password Generator"), wxDefaultPosition, wxSize(300, 300)) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* length_row = new wxBoxSizer(wxHORIZONTAL);
    length_row->Add(new wxStaticText(panel, wxID_ANY, wxs("Length:")), 0, wxRIGHT, 8);
    length_sc = new wxSpinCtrl(panel, wxID_ANY, wxs(std::to_string(DEFAULT_LENGTH)), wxDefaultPosition,
                               wxDefaultSize, wxSP_ARROW_KEYS, MIN_LENGTH, MAX_LENGTH, DEFAULT_LENGTH);
    length_row->Add(length_sc, 1);
    sizer->Add(length_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // Each box starts ticked and belongs to the panel; the returned pointer is only for reading it
    // later.
    auto add_class = [&](const char* label) {
        auto* box = new wxCheckBox(panel, wxID_ANY, wxs(label));
        box->SetValue(true);
        sizer->Add(box, 0, wxLEFT | wxTOP, 10);
        return box;
    };
    cb_lowercase = add_class("Lowercase (a-z)");
    cb_uppercase = add_class("Uppercase (A-Z)");
    cb_digits = add_class("Digits (0-9)");
    cb_symbols = add_class("Symbols (!@#...)");

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_OK));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    // Has to follow the AddButton calls: it lays out the buttons added so far in the platform's
    // order.
    buttons->Realize();
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxTOP | wxBOTTOM, 20);

    panel->SetSizer(sizer);
    // Resizes the dialog to what the controls need, replacing the 300 by 300 given to the base
    // class.
    sizer->Fit(this);
}

std::string PasswordGeneratorDialog::get_password() const {
    // Four bools in a row: a swapped pair would still compile, so keep the generator's parameter
    // order.
    return generate_password(length_sc->GetValue(), cb_lowercase->GetValue(), cb_uppercase->GetValue(),
                             cb_digits->GetValue(), cb_symbols->GetValue());
}

}  // namespace pagewell::editor
