// The window's one-of-several question (folder or zip).

#include "app/application.h"

#include "app/wx_text.h"

#include <wx/arrstr.h>
#include <wx/choicdlg.h>

namespace pagewell::app {

// Returns the position of the picked row in `choices`, or -1 when the dialog is cancelled. Callers
// compare it with their own enums, whose values must follow the order of the list.
int Application::choose(const std::string& message, const std::string& caption,
                        const std::vector<std::string>& choices) {
    wxArrayString rows;
    for (const std::string& choice : choices)
        rows.Add(wxs(choice));
    wxSingleChoiceDialog dialog(this, wxs(message), wxs(caption), rows);
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetSelection();
}

}  // namespace pagewell::app
