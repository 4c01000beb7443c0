#pragma once

// The dialog of the "Generate Password..." command: a length and the character classes. A new
// one with the defaults is built for every use.

#include <wx/dialog.h>

#include <string>

class wxCheckBox;
class wxSpinCtrl;

namespace pagewell::editor {

class PasswordGeneratorDialog : public wxDialog {
public:
    explicit PasswordGeneratorDialog(wxWindow* parent);

    // A password of the chosen length from the chosen classes; std::invalid_argument when every
    // class is cleared (the dialog itself lets that through).
    std::string get_password() const;

    wxSpinCtrl* length_sc = nullptr;
    wxCheckBox* cb_lowercase = nullptr;
    wxCheckBox* cb_uppercase = nullptr;
    wxCheckBox* cb_digits = nullptr;
    wxCheckBox* cb_symbols = nullptr;
};

}  // namespace pagewell::editor
