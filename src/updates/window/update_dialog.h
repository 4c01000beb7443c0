#pragma once

// The dialog that offers a newer version: what is new, the versions, and whether to download and
// install it now. Made for one check result and destroyed when it closes.

#include "updates/updater.h"

#include <wx/dialog.h>

class wxTextCtrl;

namespace pagewell::updates {

class UpdateDialog : public wxDialog {
public:
    // Without `can_install` (a development build) the dialog only informs and offers "&Close".
    // "&Download and install" closes it with wxID_OK; "&Later", "&Close", Escape and the close box
    // with wxID_CANCEL.
    UpdateDialog(wxWindow* parent, const AvailableUpdate& info, bool can_install);

    wxTextCtrl* changelog = nullptr;
};

}  // namespace pagewell::updates
