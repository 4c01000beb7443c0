#include "updates/window/update_dialog.h"

#include "app/settings.h"
#include "app/wx_text.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

namespace pagewell::updates {

using app::wxs;

UpdateDialog::UpdateDialog(wxWindow* parent, const AvailableUpdate& info, bool can_install)
    : wxDialog(parent, wxID_ANY, wxs("Update available"), wxDefaultPosition, wxSize(560, 420)) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    std::string summary = std::string(app::APP_NAME) + " " + info.version + " is available (you have " +
                          app::settings().APP_VERSION + ").";
    if (!can_install)
        summary += " Updates install only in built versions.";
    sizer->Add(new wxStaticText(panel, wxID_ANY, wxs(summary)), 0, wxEXPAND | wxALL, 10);
    sizer->Add(new wxStaticText(panel, wxID_ANY, wxs("&Changelog:")), 0, wxLEFT | wxRIGHT, 10);

    const std::string text = info.message.empty() ? "No changelog provided." : info.message;
    changelog = new wxTextCtrl(panel, wxID_ANY, wxs(text), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    sizer->Add(changelog, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // Made by hand rather than by CreateStdDialogButtonSizer, which would make OK the default
    // button: Enter in the changelog must not start a download.
    auto* buttons = new wxStdDialogButtonSizer();
    if (can_install) {
        buttons->AddButton(new wxButton(panel, wxID_OK, wxs("&Download and install")));
        buttons->AddButton(new wxButton(panel, wxID_CANCEL, wxs("&Later")));
    } else {
        buttons->AddButton(new wxButton(panel, wxID_CANCEL, wxs("&Close")));
    }
    buttons->Realize();
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    panel->SetSizer(sizer);

    // The reader starts in what is new; the toolkit would otherwise focus the first button.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        changelog->SetFocus();
    });
}

}  // namespace pagewell::updates
