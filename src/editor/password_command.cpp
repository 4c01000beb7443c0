// "Generate Password...": asks for a length and the character classes and types the password
// over the editor's selection.

#include "app/application.h"

#include "app/wx_text.h"
#include "editor/password_dialog.h"

#include <wx/textctrl.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace pagewell::app {

void Application::on_generate_password(wxCommandEvent& /*event*/) {
    std::optional<std::string> error;
    {
        editor::PasswordGeneratorDialog dialog(this);
        if (dialog.ShowModal() == wxID_OK) {
            try {
                // Replaces the selection and, like typing, marks the note modified.
                notefield->WriteText(wxs(dialog.get_password()));
            } catch (const std::invalid_argument& invalid) {
                error = invalid.what();
            }
        }
    }
    // Shown once the dialog is gone; the user chooses the command again to retry.
    if (error)
        show_error(*error, "Password Generator");
}

}  // namespace pagewell::app
