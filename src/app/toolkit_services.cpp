#include "app/toolkit_services.h"

#include "app/wx_text.h"
#include "platform/platform.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>
#include <wx/sound.h>
#include <wx/utils.h>

namespace pagewell::app {

void install_toolkit_services() {
    platform::set_sound_player([](const std::filesystem::path& path) {
        // A file that cannot be played makes no sound and shows no message.
        wxLogNull quiet;
        wxSound::Play(wxs(platform::path_to_utf8(path)), wxSOUND_ASYNC);
    });
#ifndef __WXMSW__
    // Windows beeps and empties the clipboard through its own calls in the portable layer.
    platform::set_beeper([](int /*frequency_hz*/, int /*duration_ms*/) { wxBell(); });
    platform::set_clipboard_emptier([] {
        wxClipboardLocker locked;
        if (!locked)
            return false;
        // GTK lets go only of data this process owns: take the clipboard over first, so an entry
        // that another running copy serves goes too, as it does on Windows.
        wxTheClipboard->SetData(new wxTextDataObject());
        wxTheClipboard->Clear();
        return true;
    });
#endif
}

}  // namespace pagewell::app
